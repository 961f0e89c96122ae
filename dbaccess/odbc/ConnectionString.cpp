#include "dbaccess/odbc/ConnectionString.h"

#include "dbaccess/Error.h"

#include <algorithm>

namespace dbaccess::odbc {

namespace {
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

Error malformed() { return Error(errc::InvalidArgument, "La cadena de conexión ODBC no está bien formada.", "ODBC"); }
}  // namespace

std::string quoteAttributeValue(std::string_view value) {
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    quoted += '}';
    return quoted;
}

std::string writeAttributeValue(std::string_view value) {
    const bool plain = !value.empty() && value.find_first_of(";{}=") == std::string_view::npos &&
                       value.front() != ' ' && value.back() != ' ' && value.front() != '\t' && value.back() != '\t';
    return plain ? std::string(value) : quoteAttributeValue(value);
}

Attributes parseConnectionString(std::string_view text) {
    Attributes attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("=;", at);
        if (end == std::string_view::npos || text[end] == ';') {
            if (!trimBlanks(text.substr(at, end == std::string_view::npos ? text.npos : end - at)).empty())
                throw malformed();
            if (end == std::string_view::npos) break;
            at = end + 1;
            continue;
        }
        Attribute attribute;
        attribute.key = std::string(trimBlanks(text.substr(at, end - at)));
        if (attribute.key.empty()) throw malformed();
        at = end + 1;
        while (at < text.size() && text[at] == ' ') ++at;
        if (at < text.size() && text[at] == '{') {
            ++at;
            for (;;) {
                if (at >= text.size()) throw malformed();
                if (text[at] == '}') {
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        attribute.value += '}';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                attribute.value += text[at++];
            }
            while (at < text.size() && text[at] == ' ') ++at;
            if (at < text.size() && text[at] != ';') throw malformed();
            ++at;
        } else {
            const std::size_t valueEnd = std::min(text.find(';', at), text.size());
            attribute.value = std::string(trimBlanks(text.substr(at, valueEnd - at)));
            at = valueEnd + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::string writeConnectionString(const Attributes& attributes) {
    std::string text;
    for (const Attribute& a : attributes) {
        if (!text.empty()) text += ';';
        text += a.key;
        text += '=';
        text += writeAttributeValue(a.value);
    }
    return text;
}

bool namesFreeTds(const Attributes& attributes) {
    const std::string* driver = findAttribute(attributes, "Driver");
    if (!driver) return false;
    const auto has = [&](std::string_view part) {
        for (std::size_t i = 0; i + part.size() <= driver->size(); ++i)
            if (equalsNoCase(std::string_view(*driver).substr(i, part.size()), part)) return true;
        return false;
    };
    return has("tdsodbc") || has("freetds");
}

std::optional<std::string> writeAttributeValueForFreeTds(std::string_view value) {
    if (value.find(';') == std::string_view::npos && (value.empty() || value.front() != '{')) return std::string(value);
    if (value.find('}') != std::string_view::npos) return std::nullopt;
    return "{" + std::string(value) + "}";
}

namespace {
std::string fieldName(std::string_view key) {
    if (equalsNoCase(key, "PWD")) return "La contraseña";
    if (equalsNoCase(key, "UID")) return "El usuario";
    if (equalsNoCase(key, "Database")) return "El nombre de la base de datos";
    if (equalsNoCase(key, "Server")) return "El nombre del servidor";
    return "El valor de " + std::string(key);
}
}  // namespace

std::string writeConnectionStringForFreeTds(const Attributes& attributes) {
    std::string text;
    for (const Attribute& a : attributes) {
        const std::optional<std::string> value = writeAttributeValueForFreeTds(a.value);
        if (!value)
            throw Error(errc::InvalidArgument,
                        fieldName(a.key) + " contiene \"}\" junto con \";\" o con un \"{\" inicial, que el controlador "
                                           "FreeTDS no sabe leer en una cadena de conexión; cámbielo o conecte con el "
                                           "controlador ODBC de Microsoft",
                        "ODBC");
        text += a.key;
        text += '=';
        text += *value;
        text += ';';  // also ends a braced value that comes last, which FreeTDS would read on past
    }
    return text;
}

std::string connectionText(const Attributes& attributes) {
    return namesFreeTds(attributes) ? writeConnectionStringForFreeTds(attributes) : writeConnectionString(attributes);
}

const std::string* findAttribute(const Attributes& attributes, std::string_view key) {
    for (const Attribute& a : attributes)
        if (equalsNoCase(a.key, key)) return &a.value;
    return nullptr;
}

void setAttribute(Attributes& attributes, std::string_view key, std::string value) {
    std::erase_if(attributes, [&](const Attribute& a) { return equalsNoCase(a.key, key); });
    attributes.push_back({std::string(key), std::move(value)});
}

Attributes attributesForConnectionString(const ConnectSettings& settings) {
    Attributes attributes = parseConnectionString(settings.server);
    if (!settings.database.empty()) setAttribute(attributes, "Database", settings.database);
    if (!settings.user.empty()) setAttribute(attributes, "UID", settings.user);
    if (!settings.password.empty()) setAttribute(attributes, "PWD", settings.password);
    return attributes;
}

FreeTdsAddress freeTdsAddress(std::string_view server) {
    std::string name(trimBlanks(server));
    if (name.size() >= 4 && equalsNoCase(std::string_view(name).substr(0, 4), "tcp:")) name.erase(0, 4);
    FreeTdsAddress address;
    if (const std::size_t comma = name.rfind(','); comma != std::string::npos) {
        address.port = std::string(trimBlanks(std::string_view(name).substr(comma + 1)));
        name.erase(comma);
        const bool digits = !address.port.empty() && address.port.size() <= 5 &&
                            address.port.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(address.port) < 1 || std::stoi(address.port) > 65535)
            throw Error(errc::InvalidArgument,
                        "El puerto escrito en \"Servidor\" tras la coma no es un número de puerto válido (1 a 65535).",
                        "ODBC");
        // The port names the server's listener; an instance name beside it is not needed.
        if (const std::size_t backslash = name.find('\\'); backslash != std::string::npos) name.erase(backslash);
    }
    const std::size_t backslash = name.find('\\');
    std::string host = name.substr(0, backslash);
    const std::string instance = backslash == std::string::npos ? "" : name.substr(backslash);
    if (equalsNoCase(host, "(local)") || host == ".") host = "localhost";
    address.server = host + instance;
    if (address.port.empty() && instance.empty()) address.port = kSqlServerDefaultPort;
    return address;
}

Attributes attributesForSqlServer(const ConnectSettings& settings, const std::string& driver, bool freeTds) {
    Attributes attributes;
    attributes.push_back({"Driver", driver});
    if (freeTds) {
        const FreeTdsAddress address = freeTdsAddress(settings.server);
        attributes.push_back({"Server", address.server});
        if (!address.port.empty()) attributes.push_back({"Port", address.port});
    } else {
        attributes.push_back({"Server", settings.server});
    }
    if (!settings.database.empty()) attributes.push_back({"Database", settings.database});
    if (!settings.user.empty()) attributes.push_back({"UID", settings.user});
    if (!settings.password.empty()) attributes.push_back({"PWD", settings.password});
    if (freeTds) {
        attributes.push_back({"ClientCharset", "UTF-8"});
        // With its default ("auto") protocol version FreeTDS ignores the login timeout against a
        // server that accepts the connection but never answers; a fixed version keeps it.
        attributes.push_back({"TDS_Version", "7.4"});
    }
    return attributes;
}

}  // namespace dbaccess::odbc
