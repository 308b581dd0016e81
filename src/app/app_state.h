#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "app/configuracao.h"
#include "store/databases.h"
#include "store/instance_lock.h"

namespace zelvar::app {

// The process-wide state that start-up fills and the cycle and the steps read.
struct AppState {
    // The connections read their aliases from aliases.
    explicit AppState(const store::AliasFile& aliases) : databases(aliases) {}

    store::Databases databases;  // the four connections and their availability flags
    Configuracao config;
    // The installation number: column NF of the back-office table ECF, read
    // once at start-up; 203, 521 and 543 change what some steps do.
    std::int32_t NFECF = 0;
    // "Sim" keeps the orders behind imported pre-sales; anything else deletes them.
    QString ManterOS;
    // A synchronization step is running.
    bool Sincronizando = false;
    // The installation's lock, held while this process synchronizes it.
    std::unique_ptr<store::InstanceLock> instanceLock;
};

}  // namespace zelvar::app
