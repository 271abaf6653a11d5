#pragma once
// Images leave the program as Base64 JPEG: RGBA and palette images become RGB first.
#include <QImage>
#include <string>
#include <vector>

namespace kelvora::ai {

// Standard Base64 (with padding) of a JPEG at the encoder's default quality (75).
// Throws AiError for a null image or an encoder failure.
[[nodiscard]] std::string encode_image_to_base64(const QImage& image);
// The JPEG bytes alone.
[[nodiscard]] std::string encode_image_to_jpeg(const QImage& image);
[[nodiscard]] std::string base64_encode(std::string_view bytes);
// The Base64 JPEGs of several images, in their order, encoded side by side on worker threads
// (a request of ten screenshots waits for about one encoding, not ten). When any image fails,
// the AiError of the first failing one in list order is thrown.
[[nodiscard]] std::vector<std::string> encode_images_to_base64(const std::vector<QImage>& images);

}  // namespace kelvora::ai
