/*
 * Builds the SQL that differs between database kinds and runs statements through a Connection. The
 * Dialect methods only produce text with ? marks, and the caller supplies the values in the order
 * of the marks. query() and execute() then share one sequence: prepare, bind, step to the end.
 */
#include "platform/db.h"

#include "platform/CString.h"

namespace vq::db {

// Doubles the closing quote character inside the name, so a]b becomes [a]]b] and a"b becomes
// "a""b". The whole text is one identifier: a dotted name is not split into schema and table.
std::string Dialect::quote(std::string_view id) const {
    if (kind == Kind::SqlServer) {
        std::string out = "[";
        for (char c : id) {
            out += c;
            if (c == ']') out += ']';
        }
        return out + "]";
    }
    std::string out = "\"";
    for (char c : id) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

std::string Dialect::firstRowOnly(std::string_view select) const {
    if (kind == Kind::SqlServer) {
        // Statement texts in this program begin with "SELECT ".
        if (select.size() >= 7 && iequals(select.substr(0, 7), "SELECT "))
            return "SELECT TOP 1 " + std::string(select.substr(7));
        return std::string(select);
    }
    // Goes at the very end, so the statement must not already end in a semicolon or a LIMIT.
    return std::string(select) + " LIMIT 1";
}

// Two arguments give "SELECT p(?, ?)" or "{call p(?, ?)}". The name goes in unquoted, and the
// empty result for SQLite means there is no procedure to call.
std::string Dialect::procedureCall(std::string_view name, int nArgs) const {
    std::string args;
    for (int i = 0; i < nArgs; ++i) args += i ? ", ?" : "?";
    switch (kind) {
        case Kind::Sqlite: return {};
        // Our PostgreSQL procedures are functions returning void.
        case Kind::PostgreSql: return "SELECT " + std::string(name) + "(" + args + ")";
        // The ODBC call escape: FreeTDS sends it as a remote procedure call.
        case Kind::SqlServer:
        case Kind::Other: break;
    }
    return "{call " + std::string(name) + "(" + args + ")}";
}

std::string Dialect::upsert(std::string_view table, const std::vector<std::string>& keys,
                            const std::vector<std::string>& values) const {
    auto list = [&](const std::vector<std::string>& cols, const std::string& prefix) {
        std::string s;
        for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? ", " : "") + prefix + quote(cols[i]);
        return s;
    };
    // Keys come first, then values, in both forms below; parameters must be bound in that order,
    // one for each column.
    std::vector<std::string> all = keys;
    all.insert(all.end(), values.begin(), values.end());
    std::string marks;
    for (std::size_t i = 0; i < all.size(); ++i) marks += i ? ", ?" : "?";
    std::string t = quote(table);
    if (kind == Kind::SqlServer) {
        std::string src, on, set;
        for (std::size_t i = 0; i < all.size(); ++i) src += (i ? ", ? AS " : "? AS ") + quote(all[i]);
        for (std::size_t i = 0; i < keys.size(); ++i)
            on += (i ? " AND d." : "d.") + quote(keys[i]) + " = s." + quote(keys[i]);
        for (std::size_t i = 0; i < values.size(); ++i)
            set += (i ? ", " : "") + quote(values[i]) + " = s." + quote(values[i]);
        // HOLDLOCK keeps the key range locked, so two sessions cannot both find the row missing
        // and insert it. SQL Server requires the final semicolon after MERGE.
        return "MERGE INTO " + t + " WITH (HOLDLOCK) AS d USING (SELECT " + src + ") AS s ON " + on +
               " WHEN MATCHED THEN UPDATE SET " + set + " WHEN NOT MATCHED THEN INSERT (" + list(all, "") +
               ") VALUES (" + list(all, "s.") + ");";
    }
    std::string set;
    for (std::size_t i = 0; i < values.size(); ++i)
        set += (i ? ", " : "") + quote(values[i]) + " = excluded." + quote(values[i]);
    // For key id and value n this ends in ON CONFLICT ("id") DO UPDATE SET "n" = excluded."n". The
    // keys need a unique constraint to match. Without value columns an existing row is left as it
    // is.
    return "INSERT INTO " + t + " (" + list(all, "") + ") VALUES (" + marks + ") ON CONFLICT (" + list(keys, "") +
           ") DO " + (values.empty() ? std::string("NOTHING") : "UPDATE SET " + set);
}

bool Dialect::readsTrue(std::string_view cell) {
    for (const char* t : {"1", "Y", "T", "TRUE", "YES"})
        if (iequals(cell, t)) return true;
    return false;
}

Rows query(Connection& c, std::string_view sql, const std::vector<Param>& params) {
    auto st = c.prepare(sql);
    st->bindAll(params);
    Rows rows;
    while (st->step()) {
        std::vector<std::string> row;
        int n = st->columnCount();
        row.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row.push_back(st->text(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::int64_t execute(Connection& c, std::string_view sql, const std::vector<Param>& params) {
    auto st = c.prepare(sql);
    st->bindAll(params);
    // Rows are discarded, but stepping through them lets a statement that returns some, such as a
    // PostgreSQL procedure call, finish before changes() is read.
    while (st->step()) {
    }
    return st->changes();
}

std::string scrubSecret(std::string text, std::string_view secret) {
    // An empty secret matches at every position, and the loop would insert marks without end.
    if (secret.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
        text.replace(pos, secret.size(), "***");
        // Steps over the mask just written, so a secret such as "*" is not found again inside it.
        pos += 3;
    }
    return text;
}

}  // namespace vq::db
