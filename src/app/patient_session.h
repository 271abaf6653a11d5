#pragma once
// What the window holds for the patient being worked on: the header boxes, the gallery with its
// one selection state, and the last OCR result. Profiles never hold any of it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

#include "capture/gallery_model.h"
#include "gui/app_context.h"
#include "templates/pages.h"

class QLineEdit;

namespace kelvora::app {

class LeftPane;

class PatientSession : public QObject, public gui::OcrResultWriter {
    Q_OBJECT
  public:
    explicit PatientSession(QObject* parent = nullptr);

    // The header boxes, once built: doc_fields name/surname/title/npwz, patient_fields
    // name/surname/age/pesel.
    void set_header_fields(std::map<QString, QPointer<QLineEdit>> doc_fields,
                           std::map<QString, QPointer<QLineEdit>> patient_fields);
    void set_left_pane(LeftPane* pane) { pane_ = pane; }

    [[nodiscard]] templates::DoctorFields staff() const;
    [[nodiscard]] templates::PatientFields patient() const;
    void set_staff(const templates::DoctorFields& staff);
    [[nodiscard]] QLineEdit* doc_field(const QString& key) const;
    [[nodiscard]] QLineEdit* patient_field(const QString& key) const;

    // ---- last OCR result
    [[nodiscard]] gui::OcrResult last_ocr() const { return last_ocr_; }
    void set_last_ocr(gui::OcrResult result) override;
    // The transcription kept for the routing window until the gallery is reset.
    [[nodiscard]] const QString& last_ocr_result() const { return last_ocr_result_; }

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
    // The item count after every change of the gallery (the mini window's counter).
    void gallery_count_changed(int count);
    // The gallery was emptied by reset_collection (what smart ingest took last is forgotten).
    void collection_reset();

  private:
    std::map<QString, QPointer<QLineEdit>> doc_fields_, patient_fields_;
    QPointer<LeftPane> pane_;
    gui::OcrResult last_ocr_;
    QString last_ocr_result_;
    capture::GalleryModel gallery_;
};

}  // namespace kelvora::app
