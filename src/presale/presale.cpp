// Back-office orders become counter pre-sales here.
