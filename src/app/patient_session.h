#pragma once
// What the window holds for the patient being worked on, as values: the staff and patient boxes,
// the OCR panel's text, the last OCR result, the gallery with its one selection state, and the
// verified record's source. The header and the left pane show it and write back what the user
// types; the OCR run writes it; the context reads only it. Profiles never hold any of it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "capture/gallery_model.h"
#include "core/json.h"
#include "gui/app_context.h"
#include "templates/pages.h"

namespace kelvora::app {

// The keys of the two header boxes: staff name/surname/title/npwz, patient
// name/surname/age/pesel. Nullptr for a key the box has not.
[[nodiscard]] std::string* staff_member(templates::DoctorFields& staff, const QString& key);
[[nodiscard]] std::string* patient_member(templates::PatientFields& patient, const QString& key);

class PatientSession : public QObject, public gui::OcrResultWriter {
    Q_OBJECT
  public:
    explicit PatientSession(QObject* parent = nullptr);

    // ---- the header
    [[nodiscard]] templates::DoctorFields staff() const { return staff_; }
    [[nodiscard]] templates::PatientFields patient() const { return patient_; }
    void set_staff(const templates::DoctorFields& staff);
    void set_patient(const templates::PatientFields& patient);
    // One box of the header as the user typed it; an unknown key changes nothing.
    void set_staff_field(const QString& key, const QString& value);
    void set_patient_field(const QString& key, const QString& value);

    // ---- the OCR panel (" 📄 Tekst OCR "): editable until the first block or a new patient
    [[nodiscard]] const QString& ocr_text() const { return ocr_text_; }
    [[nodiscard]] bool ocr_text_read_only() const { return ocr_read_only_; }
    // What the user typed into the panel.
    void set_ocr_text(const QString& text);
    void append_ocr_text(const QString& block) override;
    // "🔙 OSTATNI OCR" is offered once a run has a result, until the gallery is reset.
    [[nodiscard]] bool recall_available() const { return recall_available_; }
    void set_recall_available(bool available) override;

    // ---- last OCR result
    [[nodiscard]] gui::OcrResult last_ocr() const { return last_ocr_; }
    void set_last_ocr(gui::OcrResult result) override;
    // The transcription kept for the routing window until the gallery is reset.
    [[nodiscard]] QString last_ocr_result() const override { return last_ocr_result_; }

    // ---- the verified record: the roles the registrations name, read when asked
    // `owner` is the tab the role belongs to; the role is forgotten when the tab goes.
    void add_record_role(QObject* owner, gui::RecordRole* role);
    [[nodiscard]] std::vector<gui::RecordRole*> record_roles() const override;
    [[nodiscard]] gui::RecordRole* record_role_of(const QObject* tab) const override;
    // The record of the first role that has one.
    [[nodiscard]] std::optional<Record> validated_record() const;

    // ---- gallery: loaded_images with one selection flag each
    [[nodiscard]] capture::GalleryModel& gallery() { return gallery_; }
    [[nodiscard]] const capture::GalleryModel& gallery() const { return gallery_; }
    void add_to_gallery(capture::GalleryItem item);
    // Every tile selected again, as after any change of the list.
    void refresh_gallery_visuals();
    void delete_image(int index);
    // "🧹 USUŃ OBRAZY": the items, the OCR panel and the recall button; the OCR record stays.
    void reset_collection();
    void toggle_all_selections();

    // "⚠️ NOWY PACJENT": the patient box, the gallery and everything of the last OCR run.
    void clear_for_new_patient();

  signals:
    void staff_changed();
    void patient_changed();
    // The panel's text or its read-only state.
    void ocr_text_changed();
    void recall_available_changed(bool available);
    // The item count after every change of the gallery (the mini window's counter).
    void gallery_count_changed(int count);
    // The gallery was emptied by reset_collection (what smart ingest took last is forgotten).
    void collection_reset();

  private:
    void set_ocr_state(const QString& text, bool read_only);

    templates::DoctorFields staff_;
    templates::PatientFields patient_;
    QString ocr_text_;
    bool ocr_read_only_ = false;
    bool recall_available_ = false;
    gui::OcrResult last_ocr_;
    QString last_ocr_result_;
    std::vector<std::pair<QPointer<QObject>, gui::RecordRole*>> record_roles_;
    capture::GalleryModel gallery_;
};

}  // namespace kelvora::app
