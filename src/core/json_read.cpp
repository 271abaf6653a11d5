#include "core/json_read.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvora {
namespace {

// Below this many keys a plain scan is cheaper than an index.
constexpr std::size_t INDEX_FROM_KEYS = 16;

class Builder {
  public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    Builder(Json& root, JsonRead& read, int max_depth)
        : root_(root), read_(read), max_depth_(max_depth) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
    bool string(string_t& v) { return add(Json(std::move(v))); }
    bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Frame& f = stack_.back();
        auto& members =
            static_cast<Json::object_t::Container&>(f.container->get_ref<Json::object_t&>());
        if (f.index.empty() && members.size() >= INDEX_FROM_KEYS) {
            for (std::size_t i = 0; i < members.size(); ++i) f.index.emplace(members[i].first, i);
        }
        std::optional<std::size_t> at;
        if (f.index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) at = i;
        } else if (auto it = f.index.find(k); it != f.index.end()) {
            at = it->second;
        }
        if (at) {
            // A repeated key: the first place, the last value.
            members[*at].second = Json();
            f.pending = &members[*at].second;
            return true;
        }
        if (!f.index.empty()) f.index.emplace(k, members.size());
        members.emplace_back(std::move(k), Json());
        f.pending = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        read_.fault = JsonReadFault::syntax;
        read_.byte = position;
        read_.parser_message = e.what();
        return false;
    }

  private:
    struct Frame {
        Json* container;
        Json* pending = nullptr;  // the value slot of the last key (objects)
        std::unordered_map<std::string, std::size_t> index;
    };

    Json* place(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = stack_.back();
        if (f.container->is_array()) {
            auto& items = f.container->get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *f.pending = std::move(v);
        return f.pending;
    }

    bool add(Json&& v) {
        place(std::move(v));
        return true;
    }

    bool open(Json::value_t type) {
        if (static_cast<int>(stack_.size()) >= max_depth_) {
            read_.fault = JsonReadFault::too_deep;
            return false;
        }
        Json* container = place(Json(type));
        stack_.push_back(Frame{container, nullptr, {}});
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    JsonRead& read_;
    int max_depth_;
    std::vector<Frame> stack_;
};

}  // namespace

JsonRead read_json(std::string_view text, int max_depth) {
    JsonRead read;
    Json root;
    bool parsed = false;
    {
        Builder builder(root, read, max_depth);
        try {
            parsed = Json::sax_parse(text.begin(), text.end(), &builder);
        } catch (const Json::exception& e) {
            // The parser reports through the builder; this is only a guard.
            read.fault = JsonReadFault::syntax;
            read.parser_message = e.what();
            parsed = false;
        }
    }
    if (parsed && read.fault == JsonReadFault::none) {
        read.value = std::move(root);
    } else {
        if (read.fault == JsonReadFault::none) read.fault = JsonReadFault::syntax;
        read.ended_early = read.fault == JsonReadFault::syntax && read.byte > text.size();
    }
    return read;
}

std::string json_read_error_pl(const JsonRead& read) {
    switch (read.fault) {
        case JsonReadFault::none:
            return {};
        case JsonReadFault::too_deep:
            return "dokument JSON jest zagnieżdżony zbyt głęboko (dozwolone najwyżej " +
                   std::to_string(MAX_JSON_DEPTH) + " poziomy)";
        case JsonReadFault::syntax:
            break;
    }
    if (read.ended_early) return "tekst urywa się przed końcem dokumentu JSON";
    return "tekst nie jest poprawnym dokumentem JSON (błąd w bajcie " + std::to_string(read.byte) +
           ")";
}

}  // namespace kelvora
