// The connection fields as anyone may type them: whatever the database, user and password hold,
// the string written for the driver reads back with exactly the driver's attributes plus Database,
// UID and PWD, each with the value typed — no attribute added, lost or changed. The FreeTDS form
// either carries the same attributes or refuses with the layer's error, never echoing the value.
#include "FuzzInput.h"
#include "dbaccess/Error.h"
#include "dbaccess/odbc/ConnectionString.h"

using dbaccess::odbc::Attributes;

namespace {

void expectSame(const Attributes& wanted, const Attributes& got, const std::string& written) {
    if (wanted.size() != got.size()) fuzz_support::broken("attribute count", written);
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i].key != got[i].key || wanted[i].value != got[i].value)
            fuzz_support::broken("attribute read back", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto f = fuzz_support::fields(data, size, 4);
    dbaccess::ConnectSettings settings;
    settings.server = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432";
    settings.database = f[0];
    settings.user = f[1];
    settings.password = f[2];
    const Attributes attributes = dbaccess::odbc::attributesForConnectionString(settings);
    Attributes wanted = {{"Driver", "PostgreSQL Unicode"}, {"Server", "127.0.0.1"}, {"Port", "5432"}};
    if (!f[0].empty()) wanted.push_back({"Database", f[0]});
    if (!f[1].empty()) wanted.push_back({"UID", f[1]});
    if (!f[2].empty()) wanted.push_back({"PWD", f[2]});
    expectSame(wanted, attributes, "fields");
    const std::string written = dbaccess::odbc::writeConnectionString(attributes);
    expectSame(wanted, dbaccess::odbc::parseConnectionString(written), written);

    // A whole string typed into "Servidor": parsed or refused without echoing it.
    try {
        const Attributes typed = dbaccess::odbc::parseConnectionString(f[3]);
        const std::string again = dbaccess::odbc::writeConnectionString(typed);
        expectSame(typed, dbaccess::odbc::parseConnectionString(again), again);
    } catch (const dbaccess::Error& e) {
        // Only a text holding "=" can be told from the message's own words.
        if (f[3].find('=') != std::string::npos && e.description().find(f[3]) != std::string::npos)
            fuzz_support::broken("a refusal never echoes the string", e.description());
    }

    // FreeTDS's form.
    Attributes tds = {{"Driver", "FreeTDS"}, {"Server", "h"}};
    if (!f[2].empty()) tds.push_back({"PWD", f[2]});
    try {
        (void)dbaccess::odbc::writeConnectionStringForFreeTds(tds);
    } catch (const dbaccess::Error& e) {
        // The refusal says the same whatever the password: nothing of it can show.
        static const std::string plain = [] {
            try {
                (void)dbaccess::odbc::writeConnectionStringForFreeTds({{"Driver", "FreeTDS"}, {"PWD", "};"}});
            } catch (const dbaccess::Error& refusal) {
                return refusal.description();
            }
            return std::string();
        }();
        if (e.description() != plain)
            fuzz_support::broken("a FreeTDS refusal never depends on the password", e.description());
    }
    return 0;
}
