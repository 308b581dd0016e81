#include "store/mysql/client_library.h"

#include <dlfcn.h>
#include <mysql.h>

#include <cstdio>
#include <cstdlib>

// Connector/C 3.3.19 (libmariadb3 1:10.11.18, the library of Debian 12's
// release) sets the length of every date and time result column to zero on
// each fetch, though it fills the column's MYSQL_TIME right (3.3.20 reports
// the MYSQL_TIME's size again). Qt's driver takes a temporal column whose
// length is not that size for text and parses zero bytes of it: every date
// read through a prepared statement comes back invalid.
//
// The program therefore defines mysql_stmt_fetch itself (exported from the
// executable, so it comes before the library in symbol lookup, the Qt driver's
// calls included): it runs the library's fetch and then gives each temporal
// column that holds a value the length the library reports when it works.
// With a library that sets it, nothing changes.

namespace {

using FetchFunction = int(STDCALL*)(MYSQL_STMT*);

// The library's own definition: the next one after the program's when the
// program links the library, else the one of the library the driver loaded.
FetchFunction libraryFetch() {
    void* found = dlsym(RTLD_NEXT, "mysql_stmt_fetch");
    if (!found) {
        if (void* library = dlopen("libmariadb.so.3", RTLD_LAZY | RTLD_NOLOAD))
            found = dlsym(library, "mysql_stmt_fetch");
    }
    if (!found) {
        std::fprintf(stderr, "zelvar: mysql_stmt_fetch não encontrada na biblioteca cliente do MariaDB\n");
        std::abort();
    }
    return reinterpret_cast<FetchFunction>(found);
}

bool isTemporal(enum_field_types type) {
    return type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_TIMESTAMP ||
           type == MYSQL_TYPE_TIME;
}

void reportTemporalLengths(MYSQL_STMT* stmt) {
    if (!stmt->bind_result_done || !stmt->bind)
        return;
    const unsigned int columns = mysql_stmt_field_count(stmt);
    for (unsigned int i = 0; i < columns; ++i) {
        MYSQL_BIND& column = stmt->bind[i];
        const bool isNull = column.is_null && *column.is_null;
        if (isTemporal(column.buffer_type) && column.length && !isNull && *column.length == 0 &&
            column.buffer_length >= sizeof(MYSQL_TIME)) {
            *column.length = sizeof(MYSQL_TIME);
        }
    }
}

}  // namespace

extern "C" int STDCALL mysql_stmt_fetch(MYSQL_STMT* stmt) {
    static const FetchFunction fetch = libraryFetch();
    const int result = fetch(stmt);
    if (result == 0 || result == MYSQL_DATA_TRUNCATED)
        reportTemporalLengths(stmt);
    return result;
}

namespace zelvar::store::mysql_client {

bool entryPointsInPlace() {
    // Asking the dynamic linker for the name yields the definition every
    // library's call reaches: this file's, when the executable exports it.
    return dlsym(RTLD_DEFAULT, "mysql_stmt_fetch") == reinterpret_cast<void*>(&mysql_stmt_fetch);
}

}  // namespace zelvar::store::mysql_client
