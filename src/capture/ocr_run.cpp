#include "capture/ocr_run.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <exception>
#include <stdexcept>

#include "ai/local_data_agent.h"
#include "capture/gallery_model.h"
#include "capture/ocr_routing_popup.h"
#include "core/pyfmt.h"
#include "gui/dialogs.h"
#include "gui/log_format.h"
#include "gui/scheduler.h"
#include "privacy/utils_rodo.h"

namespace kelvora::capture {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

namespace {
OcrOutcome run_ocr_task(const gui::AgentPtr& agent, const OcrRequest& request) {
    return ocr_task(agent, request);
}
}  // namespace

OcrOutcome ocr_task(const gui::AgentPtr& agent, const OcrRequest& request) {
    if (!agent) throw std::runtime_error("Brak silnika AI.");
    // The gallery's texts were scrubbed when they came in, but an edited item or the interview
    // notes may still name the patient; nothing leaves unscrubbed.
    const std::string context = clean_text(request.context.toStdString());
    const ai::OcrResult answer = agent->run_ocr_extraction(request.images, context);
    OcrOutcome out;
    out.transcription = qs(clean_text(answer.raw_text));
    Json record = anonymize_structure(answer.json_data);
    out.record = record.is_object() ? std::move(record) : Json::object();
    return out;
}

QString documents_context(const std::vector<QString>& texts) {
    if (texts.empty()) return {};
    QString out = QStringLiteral("\n\n--- ZAŁĄCZONE DOKUMENTY TEKSTOWE ---\n");
    int k = 1;
    for (const QString& text : texts)
        out += QStringLiteral("\n[DOKUMENT NR %1]\n").arg(k++) + text + QLatin1Char('\n');
    return out;
}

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
               QPlainTextEdit* ocr_panel, QPushButton* recall_button, OcrRunHooks hooks,
               QObject* parent)
    : QObject(parent),
      ctx_(context),
      gallery_(gallery),
      writer_(writer),
      panel_(ocr_panel),
      recall_(recall_button),
      hooks_(std::move(hooks)),
      action_(new gui::ModelAction(context, QStringLiteral("🚀 OCR WYBRANE"),
                                   {QStringLiteral("Analiza obrazów (Smart OCR)..."),
                                    QStringLiteral("Błąd OCR (brak wyniku)."),
                                    QStringLiteral("OCR zakończony pomyślnie."),
                                    {}},
                                   this)) {}

void OcrRun::set_run_button(QPushButton* button) { action_->add_button(button); }

void OcrRun::run_global_ocr_selected() {
    action_->run([this] { return collect_request(); }, &run_ocr_task,
                 [this](const OcrOutcome& result) { _on_ocr_done(result); });
}

void OcrRun::_ocr_worker(std::vector<QImage> images, QString context) {
    action_->run(
        [this, &images, &context] {
            announce_request();
            return std::optional<OcrRequest>(OcrRequest{std::move(images), std::move(context)});
        },
        &run_ocr_task, [this](const OcrOutcome& result) { _on_ocr_done(result); });
}

void OcrRun::announce_request() {
    ctx_.log(QStringLiteral("Wysyłanie obrazów do analizy..."), gui::LogLevel::Proces);
}

std::optional<OcrRequest> OcrRun::collect_request() {
    std::vector<QImage> images = gallery_.selected_images();
    std::vector<QString> texts = gallery_.selected_texts();
    if (images.empty() && texts.empty()) {
        if (gallery_.empty()) {
            ui::info(ctx_.window(), QStringLiteral("Pusto"), QStringLiteral("Galeria jest pusta."));
            return std::nullopt;
        }
        if (!ui::ask_yes_no(ctx_.window(), QStringLiteral("Brak zaznaczenia"),
                            QStringLiteral("Czy przetworzyć WSZYSTKIE elementy z galerii?")))
            return std::nullopt;
        for (int i = 0; i < gallery_.count(); ++i) {
            const GalleryItem& item = gallery_.item(i);
            if (item.is_text())
                texts.push_back(item.text());
            else
                images.push_back(item.image());
        }
    }

    QString manual;
    if (hooks_.tabs)
        for (gui::WorkspaceTab* tab : hooks_.tabs()) {
            const gui::RecordRole* role = gui::record_role(tab);
            const QString notes = role ? role->ocr_context() : QString();
            if (notes.isEmpty()) continue;
            if (!manual.isEmpty()) manual += QLatin1Char('\n');
            manual += notes;
        }
    QString context = manual + QLatin1Char('\n') + documents_context(texts);

    ctx_.log(QStringLiteral("Wysyłam: %1 obrazów i %2 dokumentów tekstowych.")
                 .arg(images.size())
                 .arg(texts.size()),
             gui::LogLevel::Info);
    announce_request();
    // The worker owns its copies: the gallery may lose or replace these items meanwhile.
    return OcrRequest{std::move(images), std::move(context)};
}

void OcrRun::_on_ocr_done(const OcrOutcome& result) {
    action_->apply_answer(result.transcription.isEmpty() && result.record.empty(),
                          [&] { apply(result); });
}

void OcrRun::apply(const OcrOutcome& result) {
    writer_.set_last_ocr({result.transcription, result.record});

    if (hooks_.tabs)
        for (gui::WorkspaceTab* tab : hooks_.tabs()) {
            gui::RecordRole* role = gui::record_role(tab);
            if (!role) continue;
            try {
                role->accept_ocr_record(result.record);
            } catch (const std::exception& e) {
                ctx_.log(QStringLiteral("Błąd routingu: ") + QString::fromUtf8(e.what()),
                         gui::LogLevel::Blad);
            }
        }

    if (panel_) {
        panel_->setReadOnly(false);
        QTextCursor c(panel_->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("========== SKAN %1 ==========\n")
                         .arg(ctx_.scheduler().now().time().toString(QStringLiteral("HH:mm:ss"))) +
                     result.transcription + QStringLiteral("\n\n"));
        panel_->moveCursor(QTextCursor::End);
        panel_->ensureCursorVisible();
        panel_->setReadOnly(true);
    }
    if (recall_) recall_->setEnabled(true);

    // The open tab takes the transcription through its own hook; the IPZ tab logs instead.
    try {
        if (gui::WorkspaceTab* tab = hooks_.current_tab ? hooks_.current_tab() : nullptr) {
            if (tab->append_ocr_text(result.transcription)) {
                const gui::WorkspaceRegistration* reg =
                    hooks_.registration ? hooks_.registration(tab->tab_id()) : nullptr;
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

void OcrRun::open_last_popup() {
    const gui::OcrResult last = ctx_.last_ocr();
    QString text = last.raw_text;
    if (text.isEmpty() && hooks_.last_ocr_result) text = hooks_.last_ocr_result();
    if (text.isEmpty() && (!last.data.is_object() || last.data.empty())) {
        ui::warn(ctx_.window(), QStringLiteral("Brak danych"),
                 QStringLiteral("Brak wyników w pamięci."));
        return;
    }
    open_routing_popup(text, last.data);
}

OCRRoutingPopup* OcrRun::open_routing_popup(const QString& text, const Json& record) {
    std::vector<RoutingTarget> targets;
    if (hooks_.tabs)
        for (gui::WorkspaceTab* tab : hooks_.tabs()) {
            if (!tab) continue;
            const gui::WorkspaceRegistration* reg =
                hooks_.registration ? hooks_.registration(tab->tab_id()) : nullptr;
            if (reg && !reg->routing_caption.isEmpty())
                targets.push_back({tab, reg->routing_caption});
        }
    auto* popup = new OCRRoutingPopup(ctx_.window(), ctx_, text, record, std::move(targets));
    popup->show();
    popup->raise();
    return popup;
}

}  // namespace kelvora::capture
