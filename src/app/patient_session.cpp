/*
 * Keeps the patient's header boxes, the gallery and the last OCR result in step with the left
 * pane. The widgets are reached through QPointers handed in from outside, so a box that is missing
 * or already destroyed reads as empty text and is skipped on writing. The OCR result is held
 * twice, as a full record and as a plain transcription, because a gallery reset drops only the
 * transcription. Clearing for a new patient builds on that reset and then removes what it leaves.
 */
#include "app/patient_session.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/left_pane.h"
#include "core/log.h"
#include "gui/log_format.h"

namespace kelvora::app {

namespace {
std::string text_of(const std::map<QString, QPointer<QLineEdit>>& fields, const char* key) {
    const auto it = fields.find(QString::fromLatin1(key));
    return it != fields.end() && it->second ? it->second->text().toStdString() : std::string();
}
// An unknown key and a destroyed widget both come back as nullptr, so callers need one check for
// the two cases.
QLineEdit* field_of(const std::map<QString, QPointer<QLineEdit>>& fields, const QString& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : it->second.data();
}
void log_entry(const char* level, const QString& message) {
    kelvora::log::entry(level, message.toStdString());
}
}  // namespace

PatientSession::PatientSession(QObject* parent) : QObject(parent) {
    // The mini window's counter follows every change of the list.
    connect(&gallery_, &capture::GalleryModel::items_changed, this,
            [this] { emit gallery_count_changed(gallery_.count()); });
}

void PatientSession::set_header_fields(std::map<QString, QPointer<QLineEdit>> doc_fields,
                                       std::map<QString, QPointer<QLineEdit>> patient_fields) {
    doc_fields_ = std::move(doc_fields);
    patient_fields_ = std::move(patient_fields);
}

// The values are positional, title first, and must follow the member order of DoctorFields, not
// the order used in set_staff.
templates::DoctorFields PatientSession::staff() const {
    return {text_of(doc_fields_, "title"), text_of(doc_fields_, "name"),
            text_of(doc_fields_, "surname"), text_of(doc_fields_, "npwz")};
}

templates::PatientFields PatientSession::patient() const {
    return {text_of(patient_fields_, "name"), text_of(patient_fields_, "surname"),
            text_of(patient_fields_, "age"), text_of(patient_fields_, "pesel")};
}

void PatientSession::set_staff(const templates::DoctorFields& staff) {
    const std::pair<const char*, const std::string*> values[] = {{"name", &staff.name},
                                                                 {"surname", &staff.surname},
                                                                 {"title", &staff.title},
                                                                 {"npwz", &staff.npwz}};
    for (const auto& [key, value] : values)
        if (auto* f = doc_field(QString::fromLatin1(key)))
            f->setText(QString::fromStdString(*value));
}

QLineEdit* PatientSession::doc_field(const QString& key) const {
    return field_of(doc_fields_, key);
}
QLineEdit* PatientSession::patient_field(const QString& key) const {
    return field_of(patient_fields_, key);
}

// The transcription is copied out before the record is moved; in the reverse order raw_text would
// be read from a moved-from object.
void PatientSession::set_last_ocr(gui::OcrResult result) {
    last_ocr_result_ = result.raw_text;
    last_ocr_ = std::move(result);
}

void PatientSession::add_to_gallery(capture::GalleryItem item) {
    gallery_.add(std::move(item));
    log_entry(gui::LOG_INFO, QStringLiteral("Dodano nowy element do galerii."));
}

void PatientSession::refresh_gallery_visuals() {
    gallery_.set_all_selected(true);
    emit gallery_count_changed(gallery_.count());
}

// The index counts from 0 while the log counts from 1, so deleting index 0 is logged as item 1. A
// refused index changes nothing and is only printed.
void PatientSession::delete_image(int index) {
    if (!gallery_.remove(index)) {
        kelvora::log::print(
            QStringLiteral("[DELETE] Nieprawidłowy indeks: %1").arg(index).toStdString());
        return;
    }
    log_entry(gui::LOG_INFO, QStringLiteral("Usunięto element nr %1.").arg(index + 1));
}

void PatientSession::reset_collection() {
    gallery_.clear();
    last_ocr_result_.clear();
    if (pane_) {
        if (auto* t = pane_->global_ocr_text) {
            // The panel gets back the read-only state it had, so one opened for editing stays
            // editable after a plain reset.
            const bool ro = t->isReadOnly();
            t->setReadOnly(false);
            t->clear();
            t->setReadOnly(ro);
        }
        pane_->last_ocr_button->setEnabled(false);
    }
    log_entry(gui::LOG_INFO, QStringLiteral("Wyczyszczono kolekcję obrazów i tekstów."));
    // Emitted last, so directly connected listeners find the gallery, the transcription and the
    // panel already empty.
    emit collection_reset();
}

void PatientSession::toggle_all_selections() { gallery_.toggle_all(); }

// The staff boxes are left alone, since the same doctor goes on to the next patient.
void PatientSession::clear_for_new_patient() {
    for (auto& [key, field] : patient_fields_)
        if (field) field->clear();
    reset_collection();
    // Nothing of the previous patient may reach the next one's records.
    last_ocr_ = {};
    // reset_collection restores the earlier read-only state, so the panel is locked here whatever
    // it was before.
    if (pane_ && pane_->global_ocr_text) {
        pane_->global_ocr_text->clear();
        pane_->global_ocr_text->setReadOnly(true);
    }
}

}  // namespace kelvora::app
