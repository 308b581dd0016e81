#pragma once

#include <QString>
#include <optional>

namespace zelvar::update {

// Where the update package is served: a host name or address and a port.
struct FtpEndpoint {
    QString host;
    int port = 21;

    // "ftp://host:port/", the address of the server's root; an IPv6 address
    // is put in brackets.
    QString rootUrl() const;
    // "host:port", for messages.
    QString describe() const;
};

// Reads the configured server: "host", "host:port", "[v6 address]" or
// "[v6 address]:port"; surrounding blanks are ignored. Returns nothing when
// the text is empty or malformed (a port outside 1..65535, an empty host).
std::optional<FtpEndpoint> parseFtpEndpoint(const QString& text);

}  // namespace zelvar::update
