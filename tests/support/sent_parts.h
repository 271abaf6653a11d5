#pragma once
// What a Gemini request recorded by the fake provider carried: its text parts joined and its
// images decoded, for the tests that look for planted identifiers in what left.
#include <QByteArray>
#include <QImage>
#include <string>
#include <vector>

#include "core/json.h"

namespace kelvora::testing {

struct SentParts {
    std::string text;
    std::vector<QImage> images;  // a null image where the data did not decode
};

inline SentParts sent_parts(const Json& body) {
    SentParts out;
    if (!body.is_object() || !body.contains("contents")) return out;
    for (const Json& content : body["contents"]) {
        if (!content.contains("parts")) continue;
        for (const Json& part : content["parts"]) {
            if (part.contains("inlineData")) {
                QImage image;
                image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(
                                       part["inlineData"]["data"].get<std::string>())),
                                   "JPEG");
                out.images.push_back(std::move(image));
            } else if (part.contains("text")) {
                out.text += part["text"].get<std::string>();
            }
        }
    }
    return out;
}

}  // namespace kelvora::testing
