/*
 * Carries gallery items to the AI agent and brings its answer back into the program's panels.
 * OcrRun collects an OcrRequest, its ModelAction runs ocr_task on that request, and _on_ocr_done
 * receives the outcome. On the way out prepare_outgoing_images settles in what form an image may
 * leave, if at all, and the text context is scrubbed; on the way back the transcription and the
 * record are cleaned too. A failed outcome goes to the OCR panel, the log and the status line,
 * while a good one is stored, offered to the record roles and passed to the open tab. The stored
 * result can be reopened later in an OCRRoutingPopup.
 */
#include "capture/ocr_run.h"

#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>
#include <tuple>

#include "ai/local_data_agent.h"
#include "capture/gallery_covering.h"
#include "capture/gallery_model.h"
#include "capture/ocr_routing_popup.h"
#include "core/log.h"
#include "core/pyfmt.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/model_action.h"
#include "gui/scheduler.h"
#include "gui/workspace_tab.h"
#include "privacy/utils_rodo.h"
#ifdef KELVORA_WITH_REDACTION
#include "redaction/redactor.h"
#endif

namespace kelvora::capture {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Only real JSON booleans count. A section that is no object, a missing key or a value such as
// "true" or 1 leaves the default of ImagePrivacy in place.
ImagePrivacy image_privacy_of(const Json& ai_section) {
    ImagePrivacy out;
    if (!ai_section.is_object()) return out;
    if (auto it = ai_section.find(COVER_IMAGES_KEY); it != ai_section.end() && it->is_boolean())
        out.cover = it->get<bool>();
    if (auto it = ai_section.find(TEXT_ONLY_KEY); it != ai_section.end() && it->is_boolean())
        out.text_only = it->get<bool>();
    return out;
}

// With both settings off the images pass unchanged. Otherwise an image leaves as a covered copy,
// as a text block in extra_context, or not at all, and a console line tells which. `coverings`
// matches `images` by index and may be shorter or empty; what it lacks is computed here. The call
// blocks until the readings are done.
OutgoingImages prepare_outgoing_images(const std::vector<QImage>& images,
                                       const ImagePrivacy& privacy,
                                       const std::vector<CoveringFuture>& coverings) {
    OutgoingImages out;
    if (!privacy.cover && !privacy.text_only) {
        out.images = images;
        return out;
    }
    auto line = [](std::size_t k, const std::string& what) {
        kelvora::log::print("[RODO] Obraz " + std::to_string(k + 1) + ": " + what);
    };
    // The gallery's coverings first: those still being found are waited for here, on the worker.
    std::vector<CoveringPtr> found(images.size());
    for (std::size_t k = 0; k < images.size() && k < coverings.size(); ++k) {
        // An empty future may not be asked for its result, so an image without one keeps a null
        // entry and is read below.
        if (!coverings[k].valid()) continue;
        try {
            found[k] = coverings[k].get();
        } catch (const std::future_error&) {
            // The gallery let go of it unfinished (the program closing): read it below.
        }
        // A skipped covering is no reading of the image; clearing it puts the image among those
        // read below.
        if (found[k] && found[k]->skipped) found[k].reset();
    }
#ifdef KELVORA_WITH_REDACTION
    // Side by side, like the encoding after it: ten screenshots wait for about one reading.
    std::vector<std::future<CoveringPtr>> reads(images.size());
    // A reading starts only for an image still without a covering, and its future keeps the
    // image's index, so the loop below calls get() only on slots that were filled. The tasks refer
    // to `images` without copying; that holds because a future from std::async waits for its task
    // when destroyed, even if an exception leaves this function early.
    for (std::size_t k = 0; k < images.size(); ++k)
        if (!found[k])
            reads[k] = std::async(std::launch::async, [&image = images[k]] {
                return CoveringPtr(std::make_shared<const ImageCovering>(compute_covering(image)));
            });
    for (std::size_t k = 0; k < images.size(); ++k) {
        if (!found[k]) found[k] = reads[k].get();
        const ImageCovering& covering = *found[k];
        // This test comes before the choice between text and picture, so a failed reading sends
        // neither.
        if (!covering.ok()) {
            line(k, "nie udało się odczytać obrazu lokalnie (" +
                        (covering.error.empty() ? std::string("brak wyniku") : covering.error) +
                        "), obraz nie został wysłany.");
            continue;
        }
        // Text only wins when both settings are on. The number in the block is the image's place
        // in the request: the second image gives "[OBRAZ NR 2 - ...]" even when the first was held
        // back. The scrub with the patient's data follows in ocr_task, over the whole context.
        if (privacy.text_only) {
            out.extra_context += "\n[OBRAZ NR " + std::to_string(k + 1) +
                                 " - TEKST Z LOKALNEGO OCR]\n" + clean_text(covering.text) + "\n";
            line(k, "wysłano tylko tekst z lokalnego OCR.");
            continue;
        }
        QImage covered = covered_image(images[k], covering);
        if (covered.isNull()) {
            line(k, "nie udało się przygotować zakrytego obrazu, obraz nie został wysłany.");
            continue;
        }
        out.images.push_back(std::move(covered));
        line(k, covering.console_text());
    }
#else
    // Without local OCR nothing can be covered: no image leaves uncovered.
    for (std::size_t k = 0; k < images.size(); ++k)
        line(k, "brak lokalnego OCR w tej wersji programu, obraz nie został wysłany.");
#endif
    return out;
}

namespace {
OcrOutcome run_ocr_task(const gui::AgentPtr& agent, const OcrRequest& request) {
    return ocr_task(agent, request);
}
}  // namespace

// The order matters: images are prepared first because their local text joins the context, and the
// context is scrubbed as one piece before the agent sees it. A missing agent is thrown as an
// exception, whereas a run with no sendable image returns an outcome marked as failed.
OcrOutcome ocr_task(const gui::AgentPtr& agent, const OcrRequest& request) {
    if (!agent) throw std::runtime_error("Brak silnika AI.");
    const OutgoingImages outgoing =
        prepare_outgoing_images(request.images, request.privacy, request.coverings);
    // Images were chosen and none may leave: a request without them would be answered as if the
    // documents were empty, so the run fails and says why instead.
    if (!request.images.empty() && outgoing.images.empty() && outgoing.extra_context.empty()) {
        // Chosen text documents do not prevent this failure: two images held back plus one text
        // still end here. If one of the two images may leave, the run goes on with that one.
        OcrOutcome out;
        out.failed = true;
        out.transcription = qs(std::string(ai::OCR_FAILURE_PREFIX)) + NO_IMAGE_MAY_LEAVE;
        return out;
    }
    // The gallery's texts were scrubbed when they came in, but an edited item or the interview
    // notes may still name the patient; nothing leaves unscrubbed.
    const Scrubbed context =
        scrub(request.context.toStdString() + outgoing.extra_context, request.patient);
    const ai::OcrResult answer = agent->run_ocr_extraction(outgoing.images, context);
    OcrOutcome out;
    // Both signs are needed: an answer that carries data is a result even if its text starts with
    // the failure prefix. The raw text is tested, before cleaning can alter it.
    out.failed = answer.json_data.empty() && answer.raw_text.starts_with(ai::OCR_FAILURE_PREFIX);
    out.transcription = qs(clean_text(answer.raw_text, request.patient));
    Json record = anonymize_structure(answer.json_data, request.patient);
    // An answer that is an array or null becomes an empty object, so the code after this always
    // gets an object as the record.
    out.record = record.is_object() ? std::move(record) : Json::object();
    return out;
}

// No texts give an empty string, without the heading. The number is filled in before the document
// is joined on, so a "%1" inside a document stays as written.
QString documents_context(const std::vector<QString>& texts) {
    if (texts.empty()) return {};
    QString out = QStringLiteral("\n\n--- ZAŁĄCZONE DOKUMENTY TEKSTOWE ---\n");
    int k = 1;
    for (const QString& text : texts)
        out += QStringLiteral("\n[DOKUMENT NR %1]\n").arg(k++) + text + QLatin1Char('\n');
    return out;
}

// Leaves out null, the empty string and the string "null", but keeps 0, false and empty lists,
// which are values. A key such as "data_badania" is shown as "DATA BADANIA".
std::vector<std::pair<QString, QString>> record_rows(const Json& record) {
    std::vector<std::pair<QString, QString>> rows;
    if (!record.is_object()) return rows;
    for (const auto& [key, value] : record.items()) {
        if (value.is_null()) continue;
        if (value.is_string()) {
            const auto& s = value.get_ref<const std::string&>();
            if (s.empty() || s == "null") continue;
        }
        rows.emplace_back(qs(key).replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper(),
                          qs(py_str(value)));
    }
    return rows;
}

OcrRun::OcrRun(gui::AppContext& context, GalleryModel& gallery, gui::OcrResultWriter& writer,
               OcrRunHooks hooks, QObject* parent)
    : QObject(parent),
      ctx_(context),
      gallery_(gallery),
      writer_(writer),
      hooks_(std::move(hooks)),
      action_(new gui::ModelAction(context, QStringLiteral("🚀 OCR WYBRANE"),
                                   {QStringLiteral("Analiza obrazów (Smart OCR)..."),
                                    QStringLiteral("Błąd OCR (brak wyniku)."),
                                    QStringLiteral("OCR zakończony pomyślnie."),
                                    {}},
                                   this)) {
    // The coverer gets a question rather than a fixed answer: the lambda calls privacy() each time
    // it is asked, so a changed setting needs no new coverer. It reads hooks_, which the
    // initialiser list has already filled.
    coverer_ = new GalleryCoverer(
        gallery_,
        [this] {
            const ImagePrivacy p = privacy();
            return p.cover || p.text_only;
        },
        this);
}

ImagePrivacy OcrRun::privacy() const {
    return hooks_.image_privacy ? hooks_.image_privacy() : ImagePrivacy{};
}

void OcrRun::set_run_button(QPushButton* button) { action_->add_button(button); }

// The middle step is a free function with no access to this object, so whatever it needs must
// travel in the OcrRequest. Collecting may open dialogs and reads the gallery, so it belongs on
// the GUI thread.
void OcrRun::run_global_ocr_selected() {
    action_->run([this] { return collect_request(); }, &run_ocr_task,
                 [this](const OcrOutcome& result) { _on_ocr_done(result); });
}

// Runs on images handed in by the caller, past the gallery and its selection. No coverings come
// along, so prepare_outgoing_images does any reading itself. The collecting lambda moves from this
// method's parameters by reference and therefore has to run before the method returns.
void OcrRun::_ocr_worker(std::vector<QImage> images, QString context) {
    action_->run(
        [this, &images, &context] {
            announce_request();
            return std::optional<OcrRequest>(make_request(std::move(images), std::move(context)));
        },
        &run_ocr_task, [this](const OcrOutcome& result) { _on_ocr_done(result); });
}

void OcrRun::announce_request() {
    ctx_.log(QStringLiteral("Wysyłanie obrazów do analizy..."), gui::LogLevel::Proces);
}

// Returns nothing when the gallery is empty or the user declines to process all of it. Otherwise
// the request holds the images, their coverings and one context made of the record roles' notes
// and the text items.
std::optional<OcrRequest> OcrRun::collect_request() {
    // A setting turned on since the last change of the gallery counts now.
    coverer_->refresh();
    auto take = [this](bool all) {
        std::vector<QImage> images;
        std::vector<CoveringFuture> coverings;
        std::vector<QString> texts;
        for (int i = 0; i < gallery_.count(); ++i) {
            if (!all && !gallery_.selected(i)) continue;
            const GalleryItem& item = gallery_.item(i);
            if (item.is_text()) {
                texts.push_back(item.text());
            } else {
                // An image and its covering are pushed together so that both lists keep the same
                // index; prepare_outgoing_images pairs them by that index alone.
                images.push_back(item.image());
                coverings.push_back(gallery_.covering_future(i));
            }
        }
        return std::make_tuple(std::move(images), std::move(coverings), std::move(texts));
    };
    auto [images, coverings, texts] = take(false);
    if (images.empty() && texts.empty()) {
        if (gallery_.empty()) {
            ui::info(ctx_.window(), QStringLiteral("Pusto"), QStringLiteral("Galeria jest pusta."));
            return std::nullopt;
        }
        if (!ui::ask_yes_no(ctx_.window(), QStringLiteral("Brak zaznaczenia"),
                            QStringLiteral("Czy przetworzyć WSZYSTKIE elementy z galerii?")))
            return std::nullopt;
        // The second pass ignores the selection.
        std::tie(images, coverings, texts) = take(true);
    }

    QString manual;
    for (const gui::RecordRole* role : writer_.record_roles()) {
        const QString notes = role->ocr_context();
        if (notes.isEmpty()) continue;
        if (!manual.isEmpty()) manual += QLatin1Char('\n');
        manual += notes;
    }
    // The notes come first, then the documents. With neither, the context is a single line break,
    // not an empty string.
    QString context = manual + QLatin1Char('\n') + documents_context(texts);

    ctx_.log(QStringLiteral("Wysyłam: %1 obrazów i %2 dokumentów tekstowych.")
                 .arg(images.size())
                 .arg(texts.size()),
             gui::LogLevel::Info);
    const ImagePrivacy how = privacy();
    if (how.cover || how.text_only) {
        // A wait of zero seconds only polls, so nothing blocks here; the count serves the log
        // line, and the real wait is in prepare_outgoing_images.
        const auto waiting = std::count_if(coverings.begin(), coverings.end(), [](const auto& f) {
            return f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        });
        if (waiting > 0)
            ctx_.log(QStringLiteral("Czekam na zakrycie danych osobowych (obrazy w toku: %1).")
                         .arg(waiting),
                     gui::LogLevel::Info);
    }
    announce_request();
    // The worker owns its copies: the gallery may lose or replace these items meanwhile.
    return make_request(std::move(images), std::move(context), std::move(coverings));
}

OcrRequest OcrRun::make_request(std::vector<QImage> images, QString context,
                                std::vector<CoveringFuture> coverings) const {
    // The patient data and the privacy settings are fixed at this moment, so a change made during
    // the run does not touch it. The values are given by position and must follow the field order
    // of OcrRequest.
    return OcrRequest{std::move(images), std::move(context), ctx_.patient_scrub(), privacy(),
                      std::move(coverings)};
}

void OcrRun::_on_ocr_done(const OcrOutcome& result) {
    if (result.failed) {
        // No result: the verification panel the nurse typed, the last result and the open tab
        // stay as they were; the error goes to the OCR panel and the log only.
        append_to_panel(result.transcription);
        ctx_.log(result.transcription, gui::LogLevel::Blad);
        ctx_.update_status(QStringLiteral("Błąd OCR – dane bez zmian (szczegóły w panelu OCR)."),
                           gui::StatusColour::Red);
        return;
    }
    // An answer counts as empty only when both text and record are missing; either one alone is a
    // result. The callback refers to `result` by reference, so it must run before this method
    // returns.
    action_->apply_answer(result.transcription.isEmpty() && result.record.empty(),
                          [&] { apply(result); });
}

void OcrRun::apply(const OcrOutcome& result) {
    // Stored before anything else, so that open_last_popup finds the result even if a role or the
    // tab fails below.
    writer_.set_last_ocr({result.transcription, result.record});

    for (gui::RecordRole* role : writer_.record_roles()) {
        // Each role has its own try block: one that throws is logged and the next still gets the
        // record.
        try {
            role->accept_ocr_record(result.record);
        } catch (const std::exception& e) {
            ctx_.log(QStringLiteral("Błąd routingu: ") + QString::fromUtf8(e.what()),
                     gui::LogLevel::Blad);
        }
    }

    append_to_panel(result.transcription);
    writer_.set_recall_available(true);

    // The open tab takes the transcription through its own hook; the IPZ tab logs instead.
    try {
        if (gui::WorkspaceTab* tab = hooks_.current_tab ? hooks_.current_tab() : nullptr) {
            if (tab->append_ocr_text(result.transcription)) {
                const gui::WorkspaceRegistration* reg =
                    hooks_.registration ? hooks_.registration(tab->tab_id()) : nullptr;
                // The registration is needed only for a readable name; without one, or with an
                // empty log name, the line shows the tab's id.
                const QString name =
                    reg && !reg->log_name.isEmpty() ? reg->log_name : tab->tab_id();
                ctx_.log(QStringLiteral("✅ Dane wklejone do: ") + name, gui::LogLevel::Sukces);
            }
        }
    } catch (const std::exception& e) {
        ctx_.log(QStringLiteral("Błąd routingu: ") + QString::fromUtf8(e.what()),
                 gui::LogLevel::Blad);
    }
}

// Serves good and failed runs alike and adds to the panel, so earlier scans stay above. The
// heading takes its time from the scheduler's clock, for example "========== SKAN 14:05:09
// ==========".
void OcrRun::append_to_panel(const QString& transcription) {
    writer_.append_ocr_text(
        QStringLiteral("========== SKAN %1 ==========\n")
            .arg(ctx_.scheduler().now().time().toString(QStringLiteral("HH:mm:ss"))) +
        transcription + QStringLiteral("\n\n"));
}

// The text stored with the last result is preferred, then the writer's own copy. A record without
// text is enough to open the window; the warning appears only when both are missing.
void OcrRun::open_last_popup() {
    const gui::OcrResult last = ctx_.last_ocr();
    QString text = last.raw_text;
    if (text.isEmpty()) text = writer_.last_ocr_result();
    if (text.isEmpty() && (!last.data.is_object() || last.data.empty())) {
        ui::warn(ctx_.window(), QStringLiteral("Brak danych"),
                 QStringLiteral("Brak wyników w pamięci."));
        return;
    }
    open_routing_popup(text, last.data);
}

// A tab gets a button only if its registration has a routing caption, and a non-null record role
// makes that button send the record instead of the text. Each call opens another window, which
// deletes itself on closing, so the returned pointer is good only while it is open.
OCRRoutingPopup* OcrRun::open_routing_popup(const QString& text, const Json& record) {
    std::vector<RoutingTarget> targets;
    if (hooks_.tabs)
        for (gui::WorkspaceTab* tab : hooks_.tabs()) {
            if (!tab) continue;
            const gui::WorkspaceRegistration* reg =
                hooks_.registration ? hooks_.registration(tab->tab_id()) : nullptr;
            if (reg && !reg->routing_caption.isEmpty())
                targets.push_back({tab, reg->routing_caption, writer_.record_role_of(tab)});
        }
    auto* popup = new OCRRoutingPopup(ctx_.window(), ctx_, text, record, std::move(targets));
    popup->show();
    popup->raise();
    return popup;
}

}  // namespace kelvora::capture
