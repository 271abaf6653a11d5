/*
 * Writes a JSON value as text the way Python's json.dumps does, appending everything to one
 * string. dump walks the value recursively, hands texts and object keys to append_string and
 * numbers to append_number, and calls newline only in the indented layout. The sign of indent
 * picks the layout and stays the same for the whole walk; only level grows, by one for each
 * container entered.
 */
#include "workspaces/common/py_json.h"

#include <cmath>
#include <cstdio>

#include "core/pyfmt.h"
#include "workspaces/common/text_util.h"

namespace kelvora::workspaces::detail {

namespace {

// Works one decoded character at a time, so a multi-byte letter is copied whole and unescaped,
// while each ill-formed byte becomes its own U+FFFD.
void append_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        const char32_t cp = d.cp;
        if (cp == INVALID_CODE_POINT) {
            append_utf8(out, 0xFFFD);
        } else if (cp == '"') {
            out += "\\\"";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\b') {
            out += "\\b";
        } else if (cp == '\f') {
            out += "\\f";
        } else if (cp < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(text.substr(pos, d.size));
        }
        pos += d.size;
    }
    out.push_back('"');
}

void append_number(std::string& out, const Json& value) {
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (std::isnan(x)) {
            out += "NaN";
        } else if (std::isinf(x)) {
            out += x > 0 ? "Infinity" : "-Infinity";
        } else {
            out += py_float(x);
        }
    } else if (value.is_number_unsigned()) {
        // Taken out as unsigned, since a value above the signed maximum would turn negative
        // through long long.
        out += std::to_string(value.get<unsigned long long>());
    } else {
        out += std::to_string(value.get<long long>());
    }
}

// For the indented layout only: a negative indent would wrap to a huge count in the cast. With
// indent 2 and level 3 the new line starts with six blanks; with indent 0 it just breaks.
void newline(std::string& out, int indent, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

void dump(std::string& out, const Json& value, int indent, int level) {
    switch (value.type()) {
        case Json::value_t::object: {
            // Handled before the brace goes out, so an empty object stays {} in the indented
            // layout too.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                // The separator goes before each item but the first, so none trails. The indented
                // layout drops the blank after the comma because a line break follows.
                if (!first) out += indent < 0 ? ", " : ",";
                first = false;
                if (indent >= 0) newline(out, indent, level + 1);
                append_string(out, key);
                out += ": ";
                dump(out, item, indent, level + 1);
            }
            if (indent >= 0) newline(out, indent, level);
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& item : value) {
                if (!first) out += indent < 0 ? ", " : ",";
                first = false;
                if (indent >= 0) newline(out, indent, level + 1);
                dump(out, item, indent, level + 1);
            }
            if (indent >= 0) newline(out, indent, level);
            out.push_back(']');
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            append_number(out, value);
            return;
        default:
            // null, and the binary and discarded kinds a record never holds
            out += "null";
            return;
    }
}

}  // namespace

std::string py_json_dumps(const Json& value, int indent) {
    std::string out;
    dump(out, value, indent, 0);
    return out;
}

}  // namespace kelvora::workspaces::detail
