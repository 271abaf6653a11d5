/*
 * Escapes text for HTML and splices values into a page in one left-to-right scan. The values are
 * escaped first, then the output is put together from untouched stretches of the page and the
 * values between them. Nothing is shared between calls.
 */
#include "templates/html_fill.h"

#include <array>

namespace kelvora::templates {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Bytes of multi-byte UTF-8 letters match no case and pass through. Escaping a text twice
    // changes it, since the ampersand of an entity is escaped again.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string fill_template(std::string_view page, const std::vector<Substitution>& substitutions) {
    std::array<bool, 256> starts{};
    std::vector<std::string> values;
    values.reserve(substitutions.size());
    size_t extra = 0;
    for (const auto& s : substitutions) {
        // The cast keeps bytes above 127 from becoming a negative index.
        if (!s.placeholder.empty()) starts[static_cast<unsigned char>(s.placeholder[0])] = true;
        values.push_back(s.markup ? s.value : html_escape(s.value));
        extra += values.back().size();
    }

    std::string out;
    out.reserve(page.size() + extra);
    size_t copied = 0;
    size_t pos = 0;
    while (pos < page.size()) {
        if (!starts[static_cast<unsigned char>(page[pos])]) {
            ++pos;
            continue;
        }
        size_t matched = substitutions.size();
        for (size_t i = 0; i < substitutions.size(); ++i) {
            const auto& ph = substitutions[i].placeholder;
            // An empty placeholder would match everywhere without moving pos forward.
            if (!ph.empty() && page.compare(pos, ph.size(), ph) == 0) {
                matched = i;
                break;
            }
        }
        if (matched == substitutions.size()) {
            ++pos;
            continue;
        }
        // With "[X]" set to "12", "a[X]b" gives "a", then "12"; copied becomes 4 and the tail adds
        // "b".
        out.append(page, copied, pos - copied);
        out += values[matched];
        pos += substitutions[matched].placeholder.size();
        copied = pos;
    }
    out.append(page, copied, std::string_view::npos);
    return out;
}

}  // namespace kelvora::templates
