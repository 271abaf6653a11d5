#pragma once
// The OCR run over the gallery's selection: "🚀 OCR WYBRANE" collects the selected images and
// texts, one worker sends them with the context to the model, scrubs the answer and hands it
// back; the result is written into the patient session (the last result, the OCR panel's text),
// into the tab that takes the record, and pasted into the open tab. "🔙 OSTATNI OCR" opens the
// routing window on the result.
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "capture/image_covering.h"
#include "core/json.h"
#include "gui/app_context.h"

class QPushButton;

namespace kelvora::gui {
class ModelAction;
class WorkspaceTab;
struct WorkspaceRegistration;
}  // namespace kelvora::gui

namespace kelvora::capture {

class GalleryCoverer;
class GalleryModel;
class OCRRoutingPopup;

// What the worker hands back: the scrubbed transcription and record.
struct OcrOutcome {
    QString transcription;
    Json record = Json::object();
    // The model call failed: the transcription is the OCR error text and nothing is a result.
    bool failed = false;
};

// What may leave of an image, from the profile's AI section: by default the image with its
// personal data covered; with text_only, no image at all but its local OCR text, scrubbed.
struct ImagePrivacy {
    bool cover = true;
    bool text_only = false;
};
inline constexpr const char* COVER_IMAGES_KEY = "cover_personal_data_in_images";
inline constexpr const char* TEXT_ONLY_KEY = "send_only_local_ocr_text";
// The two switches of an AI section; a missing or non-boolean member keeps its default.
[[nodiscard]] ImagePrivacy image_privacy_of(const Json& ai_section);

// The request as the worker sends it: the images (the worker's own copies) and the context.
struct OcrRequest {
    std::vector<QImage> images;
    QString context;
    ScrubContext patient = {};  // the "Pacjent" box when the run started
    ImagePrivacy privacy = {};
    // Beside each image, the covering the gallery found or is finding for it (the worker waits
    // for one still being found); an image without one is read on the worker.
    std::vector<CoveringFuture> coverings = {};
};

// The images as they may leave, on the worker: each covered (or, with text_only, read into
// text appended to the context), one console line per image ("[RODO] Obraz 2: zakryto 4 pola
// (PESEL, 2 × DANE_OSOBOWE, TEL)"). An image that cannot be read locally is not sent.
struct OutgoingImages {
    std::vector<QImage> images;
    std::string extra_context;
};
// The run's answer when images were chosen and none could be covered.
inline const QString NO_IMAGE_MAY_LEAVE = QStringLiteral(
    "Żaden obraz nie został wysłany: nie udało się zakryć na nich danych osobowych (lokalny OCR "
    "nie odczytał obrazu albo jest niedostępny w tej wersji programu). Możesz wyłączyć "
    "zakrywanie w oknie „Ustawienia AI” i uruchomić OCR ponownie.");
// `coverings`: beside each image, its covering from the gallery (waited for); an image without
// a usable one is read here.
[[nodiscard]] OutgoingImages prepare_outgoing_images(
    const std::vector<QImage>& images, const ImagePrivacy& privacy,
    const std::vector<CoveringFuture>& coverings = {});

// The worker's whole task, on any thread: the images are covered (or read into text), the
// context is scrubbed before it leaves, then the model call, then the transcription and the
// record are scrubbed. Never throws for a failed model call (the transcription is then the
// OCR error text, and `failed` is set).
[[nodiscard]] OcrOutcome ocr_task(const gui::AgentPtr& agent, const OcrRequest& request);

// "\n\n--- ZAŁĄCZONE DOKUMENTY TEKSTOWE ---\n" and one "\n[DOKUMENT NR k]\n<text>\n" per text;
// empty without texts.
[[nodiscard]] QString documents_context(const std::vector<QString>& texts);

// The rows of the routing window's JSON table: (parameter, value) for every member that is not
// null, not "" and not "null", in record order; the key in capitals with blanks for "_".
[[nodiscard]] std::vector<std::pair<QString, QString>> record_rows(const Json& record);

// What the run reaches of the window around it.
struct OcrRunHooks {
    // The workspace tabs in the notebook's current order, and the one shown (or nullptr).
    std::function<std::vector<gui::WorkspaceTab*>()> tabs;
    std::function<gui::WorkspaceTab*()> current_tab;
    // A tab's registration (routing caption, log name); nullptr when the build has none.
    std::function<const gui::WorkspaceRegistration*(const QString& tab_id)> registration;
    // The profile's image switches at the time of the run; empty: the defaults.
    std::function<ImagePrivacy()> image_privacy;
};

class OcrRun : public QObject {
    Q_OBJECT
  public:
    // The gallery and the writer belong to the patient session; both must outlive this object.
    OcrRun(gui::AppContext& context, GalleryModel& gallery, gui::OcrResultWriter& writer,
           OcrRunHooks hooks, QObject* parent = nullptr);

    // "🚀 OCR WYBRANE": shows "⏳" while a run is on; a second press meanwhile starts nothing.
    void set_run_button(QPushButton* button);
    // "🚀 OCR WYBRANE", through the model-action path: an answer arriving after a new patient or
    // a logout is dropped.
    void run_global_ocr_selected();
    // The same path for a request already collected (the worker gets its own copies).
    void _ocr_worker(std::vector<QImage> images, QString context);
    // Completion on the user-interface thread.
    void _on_ocr_done(const OcrOutcome& result);
    // "🔙 OSTATNI OCR".
    void open_last_popup();

    // Covers the gallery's images as they come in, while the profile's switches ask for it.
    [[nodiscard]] GalleryCoverer& coverer() const { return *coverer_; }

    // The routing window for a transcription and a record, with one button per tab that has a
    // routing caption, in the notebook's order. Not modal; deletes itself when closed.
    OCRRoutingPopup* open_routing_popup(const QString& text, const Json& record);

  private:
    // A "SKAN" block at the end of the session's OCR panel text.
    void append_to_panel(const QString& transcription);
    // The selection (or, asked first, the whole gallery) with the context; nullopt: nothing to
    // send, the user has been told.
    std::optional<OcrRequest> collect_request();
    // The request for these copies: the patient on screen and the profile's image switches.
    [[nodiscard]] OcrRequest make_request(std::vector<QImage> images, QString context,
                                          std::vector<CoveringFuture> coverings = {}) const;
    [[nodiscard]] ImagePrivacy privacy() const;
    void announce_request();
    void apply(const OcrOutcome& result);

    gui::AppContext& ctx_;
    GalleryModel& gallery_;
    gui::OcrResultWriter& writer_;
    OcrRunHooks hooks_;
    gui::ModelAction* action_;
    GalleryCoverer* coverer_ = nullptr;
};

}  // namespace kelvora::capture
