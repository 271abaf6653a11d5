#pragma once
// The scrubber's replacement tokens and the names of the kinds they stand for. Both the text
// side's console line and the image side's covered fields name their kinds from here, so a kind
// the scrubber gains is named alike on both.
#include <array>
#include <string_view>

namespace kelvora {

// The fixed replacement tokens.
inline constexpr std::string_view TOKEN_PESEL = "[USUNIĘTO_PESEL]";
inline constexpr std::string_view TOKEN_PESEL_LABELLED = "PESEL: [USUNIĘTO_PESEL]";
inline constexpr std::string_view TOKEN_PHONE = "[TEL]";
inline constexpr std::string_view TOKEN_EMAIL = "[EMAIL]";
inline constexpr std::string_view TOKEN_ADDRESS = "[ADRES]";
inline constexpr std::string_view TOKEN_PERSONAL = "[DANE_OSOBOWE]";

// The token of every kind, in the order of ScrubCounts::Kind (the order of the console line).
inline constexpr std::array SCRUB_TOKENS{TOKEN_PESEL, TOKEN_PHONE, TOKEN_EMAIL, TOKEN_ADDRESS,
                                         TOKEN_PERSONAL};

// The kind a token stands for, as the console names it: the token without its brackets and a
// leading "USUNIĘTO_" ("[USUNIĘTO_PESEL]" gives "PESEL"). Any bracketed token has one, so the
// kind of a token added later is known without a list of them.
constexpr std::string_view token_kind(std::string_view token) {
    constexpr std::string_view REMOVED = "USUNIĘTO_";
    if (token.size() >= 2 && token.front() == '[' && token.back() == ']')
        token = token.substr(1, token.size() - 2);
    if (token.starts_with(REMOVED) && token.size() > REMOVED.size())
        token.remove_prefix(REMOVED.size());
    return token;
}

}  // namespace kelvora
