#include "tests/mdb/AccessFixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace mdbtest {

bool fixturesPresent() {
    struct stat info {};
    return ::stat(fixture("testV1997.mdb").c_str(), &info) == 0;
}

dbaccess::ConnectSettings accessSpec(const std::string& file, std::string_view provider, const std::string& password) {
    dbaccess::ConnectSettings settings;
    settings.provider = std::string(provider);
    settings.database = file;
    settings.password = password;
    settings.accessMode = true;
    return settings;
}

std::unique_ptr<dbaccess::Session> openAccess(const std::string& file, std::string_view provider,
                                              const std::string& password) {
    return dbaccess::mdb::openSession(accessSpec(file, provider, password));
}

int Table::column(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (dbaccess::equalsNoCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

Table readAll(dbaccess::Session& session, const std::string& source, const std::vector<dbaccess::Value>& params) {
    auto cursor = session.query(session.translateSql(source), params);
    Table t;
    t.columns = cursor->columns();
    std::vector<dbaccess::Value> row;
    while (cursor->next(row)) t.rows.push_back(row);
    return t;
}

EditedCopy::EditedCopy(const std::string& file, const std::function<void(Bytes&)>& edit) {
    std::ifstream in(fixture(file), std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    edit(bytes);
    char pattern[] = "/tmp/mdb-edited-XXXXXX";
    const int fd = ::mkstemp(pattern);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ::close(fd);
}

EditedCopy::~EditedCopy() { ::unlink(path_.c_str()); }

std::vector<std::pair<std::string, std::string>> catalogue(dbaccess::Session& session) {
    auto cursor = session.tables();
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<dbaccess::Value> row;
    while (cursor->next(row)) out.emplace_back(row[2].asText(), row[3].asText());
    return out;
}

}  // namespace mdbtest
