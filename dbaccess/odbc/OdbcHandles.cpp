#include "dbaccess/odbc/OdbcHandles.h"

#include "dbaccess/Error.h"
#include "dbaccess/odbc/OdbcDiagnostics.h"

#include <utility>

namespace dbaccess::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent, SQLSMALLINT parentType) : type_(type) {
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (!SQL_SUCCEEDED(rc)) {
        handle_ = SQL_NULL_HANDLE;
        std::vector<ProviderError> records;
        if (parent != SQL_NULL_HANDLE) records = readDiagnostics(parentType, parent);
        throw failureFrom(std::move(records), "SQLAllocHandle");
    }
}

Handle::~Handle() { release(); }

Handle::Handle(Handle&& other) noexcept : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE{})) {}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        release();
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, SQLHANDLE{});
    }
    return *this;
}

void Handle::release() noexcept {
    if (handle_ == SQL_NULL_HANDLE) return;
    if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);  // harmless when never connected
    SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
}

Handle makeEnvironment() {
    Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE, SQL_HANDLE_ENV);
    const SQLRETURN rc = SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) throw failureFrom(readDiagnostics(SQL_HANDLE_ENV, env.get()), "SQLSetEnvAttr");
    return env;
}

}  // namespace dbaccess::odbc
