#pragma once
// A clipboard for tests: filled by hand, and keeping every text the code under test set.
#include <QStringList>

#include "platform/clipboard.h"

namespace kelvora::platform {

class DummyClipboard : public Clipboard {
  public:
    QString contents_text;
    QImage contents_image;
    QStringList contents_files;
    bool secret = false;    // as if a password manager had marked the contents
    QStringList set_calls;  // every set_text argument, in order
    int image_sets = 0;     // how many times set_image was called

    void set_text(const QString& text) override {
        set_calls << text;
        contents_text = text;
        contents_image = QImage();
        contents_files.clear();
        secret = false;
    }
    void set_image(const QImage& image) override {
        ++image_sets;
        contents_image = image;
        contents_text.clear();
        contents_files.clear();
        secret = false;
    }
    bool has_text() const override { return !contents_text.isEmpty(); }
    QString text() const override { return contents_text; }
    bool has_image() const override { return !contents_image.isNull(); }
    QImage image() const override { return contents_image; }
    QStringList file_list() const override { return contents_files; }
    bool is_secret() const override { return secret; }
};

}  // namespace kelvora::platform
