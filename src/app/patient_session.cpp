/*
 * Holds the values of the patient being worked on and tells the views by signal when they change.
 * The setters of the header boxes and of the OCR text compare first and emit only on a real
 * difference, so a view that writes back what it was just told does not start another round. The
 * OCR setters share one helper that keeps the text and its read-only flag together. Clearing is
 * layered: clear_for_new_patient runs reset_collection and then drops what that leaves behind.
 */
#include "app/patient_session.h"

#include "core/log.h"
#include "gui/log_format.h"
#include "gui/workspace_tab.h"

namespace kelvora::app {

namespace {
void log_entry(const char* level, const QString& message) {
    kelvora::log::entry(level, message.toStdString());
}
// Sets `member` to `value`; true when that changed it.
bool assign(std::string* member, const QString& value) {
    // The key lookups below return null for an unknown key, so such a key ends here as "no change"
    // and no signal follows.
    if (!member) return false;
    std::string v = value.toStdString();
    if (*member == v) return false;
    *member = std::move(v);
    return true;
}
bool same(const templates::DoctorFields& a, const templates::DoctorFields& b) {
    return a.title == b.title && a.name == b.name && a.surname == b.surname && a.npwz == b.npwz;
}
bool same(const templates::PatientFields& a, const templates::PatientFields& b) {
    return a.name == b.name && a.surname == b.surname && a.age == b.age && a.pesel == b.pesel;
}
}  // namespace

// The pointer leads into the caller's struct, so it is valid only while that struct lives, and
// writing through it changes the struct itself.
std::string* staff_member(templates::DoctorFields& staff, const QString& key) {
    if (key == QLatin1String("name")) return &staff.name;
    if (key == QLatin1String("surname")) return &staff.surname;
    if (key == QLatin1String("title")) return &staff.title;
    if (key == QLatin1String("npwz")) return &staff.npwz;
    return nullptr;
}

std::string* patient_member(templates::PatientFields& patient, const QString& key) {
    if (key == QLatin1String("name")) return &patient.name;
    if (key == QLatin1String("surname")) return &patient.surname;
    if (key == QLatin1String("age")) return &patient.age;
    if (key == QLatin1String("pesel")) return &patient.pesel;
    return nullptr;
}

PatientSession::PatientSession(QObject* parent) : QObject(parent) {
    // The mini window's counter follows every change of the list.
    connect(&gallery_, &capture::GalleryModel::items_changed, this,
            [this] { emit gallery_count_changed(gallery_.count()); });
}

void PatientSession::set_staff(const templates::DoctorFields& staff) {
    if (same(staff_, staff)) return;
    staff_ = staff;
    emit staff_changed();
}

void PatientSession::set_patient(const templates::PatientFields& patient) {
    if (same(patient_, patient)) return;
    patient_ = patient;
    emit patient_changed();
}

void PatientSession::set_staff_field(const QString& key, const QString& value) {
    // assign has already written into staff_ when the signal goes out, so a listener reads the new
    // value.
    if (assign(staff_member(staff_, key), value)) emit staff_changed();
}

void PatientSession::set_patient_field(const QString& key, const QString& value) {
    if (assign(patient_member(patient_, key), value)) emit patient_changed();
}

void PatientSession::set_ocr_state(const QString& text, bool read_only) {
    // A change of the flag alone counts too: the same text going from editable to read-only is
    // still announced.
    if (text == ocr_text_ && read_only == ocr_read_only_) return;
    ocr_text_ = text;
    ocr_read_only_ = read_only;
    emit ocr_text_changed();
}

void PatientSession::set_ocr_text(const QString& text) { set_ocr_state(text, ocr_read_only_); }

// The block is joined on as it comes, with no separator: "abc" and then "def" give "abcdef". Even
// an empty block makes the panel read-only.
void PatientSession::append_ocr_text(const QString& block) {
    set_ocr_state(ocr_text_ + block, true);
}

void PatientSession::set_recall_available(bool available) {
    recall_available_ = available;
    // Told every time: a view may have been changed behind the session's back.
    emit recall_available_changed(available);
}

void PatientSession::set_last_ocr(gui::OcrResult result) {
    // The text has to be copied before the next line moves the result away.
    last_ocr_result_ = result.raw_text;
    last_ocr_ = std::move(result);
}

void PatientSession::add_record_role(QObject* owner, gui::RecordRole* role) {
    // The owner is kept in a QPointer, which turns null when the tab is destroyed. The role is a
    // plain pointer, so that null is the only sign that it must no longer be used.
    if (owner && role) record_roles_.emplace_back(owner, role);
}

std::vector<gui::RecordRole*> PatientSession::record_roles() const {
    std::vector<gui::RecordRole*> roles;
    // Entries of destroyed tabs stay in the list and are skipped. The others keep the order in
    // which they were added.
    for (const auto& [owner, role] : record_roles_)
        if (owner) roles.push_back(role);
    return roles;
}

gui::RecordRole* PatientSession::record_role_of(const QObject* tab) const {
    for (const auto& [owner, role] : record_roles_)
        if (owner && owner == tab) return role;
    return nullptr;
}

std::optional<Record> PatientSession::validated_record() const {
    // Order of adding decides: the first role with a record wins and the later ones are not asked.
    for (const gui::RecordRole* role : record_roles())
        if (auto record = role->validated_data()) return record;
    return std::nullopt;
}

void PatientSession::add_to_gallery(capture::GalleryItem item) {
    gallery_.add(std::move(item));
    log_entry(gui::LOG_INFO, QStringLiteral("Dodano nowy element do galerii."));
}

void PatientSession::refresh_gallery_visuals() {
    gallery_.set_all_selected(true);
    emit gallery_count_changed(gallery_.count());
}

void PatientSession::delete_image(int index) {
    if (!gallery_.remove(index)) {
        kelvora::log::print(
            QStringLiteral("[DELETE] Nieprawidłowy indeks: %1").arg(index).toStdString());
        return;
    }
    // The index counts from 0 and the log from 1, so index 0 is reported as "nr 1".
    log_entry(gui::LOG_INFO, QStringLiteral("Usunięto element nr %1.").arg(index + 1));
}

void PatientSession::reset_collection() {
    gallery_.clear();
    last_ocr_result_.clear();
    // The panel empties but stays as editable as it was; told every time, as the recall button.
    ocr_text_.clear();
    emit ocr_text_changed();
    // Done before collection_reset, so its listeners find the gallery, the texts and the recall
    // flag already cleared.
    set_recall_available(false);
    log_entry(gui::LOG_INFO, QStringLiteral("Wyczyszczono kolekcję obrazów i tekstów."));
    emit collection_reset();
}

void PatientSession::toggle_all_selections() { gallery_.toggle_all(); }

void PatientSession::clear_for_new_patient() {
    set_patient({});
    reset_collection();
    // Nothing of the previous patient may reach the next one's records.
    last_ocr_ = {};
    // The text is already empty here, so this signals again only if the panel was still editable.
    set_ocr_state(QString(), true);
}

}  // namespace kelvora::app
