/*
 * Runs the modal dialog in which a user picks, deletes or creates a profile file. login() is the
 * one way to a result: it stores the path in chosen_ and in the store's config_file, and create()
 * ends by calling it for the new profile. Leaving by any other route goes through on_close(),
 * which empties chosen_. The closing_by_choice_ flag, set before the dialog ends, tells the two
 * apart in closeEvent() and reject(). The profile list is read from disk again after each change,
 * and the master configuration is checked once, after the window has appeared.
 */
#include "app/login/login_popup.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/config/config_defaults.h"
#include "app/config/config_flows.h"
#include "gui/dialogs.h"
#include "gui/widgets/window_placement.h"

namespace kelvora::login {

namespace {

// Created without a parent; adding it to the dialog's layout gives it one, and with that an owner.
QLabel* heading(const QString& text, const QString& colour) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return label;
}

}  // namespace

LoginPopup::LoginPopup(QWidget* parent, config::ConfigStore& store)
    : QDialog(parent), store_(store) {
    setWindowTitle(QStringLiteral("Logowanie / Rejestracja"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    // Created here when missing; a failure shows up as an empty list.
    QDir().mkpath(store_.paths().profiles_dir);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 20, 40, 20);

    layout->addWidget(heading(QStringLiteral("LOGOWANIE"), QStringLiteral("#2c7be5")));
    combo_ = new QComboBox;
    // Names can only be picked, not typed, so login() and delete_profile() work on entries that
    // came from the directory listing.
    combo_->setEditable(false);
    layout->addWidget(combo_);

    auto* row = new QHBoxLayout;
    login_button_ = new QPushButton(QStringLiteral("🔓 WEJDŹ"));
    login_button_->setStyleSheet(
        QStringLiteral("background-color: #28a745; color: white; font-weight: bold;"));
    delete_button_ = new QPushButton(QStringLiteral("🗑️"));
    delete_button_->setStyleSheet(QStringLiteral("color: #dc3545; border: 1px solid #dc3545;"));
    // Wide enough for four capital letters plus 12 px, so it scales with the font: an 'M' of 10 px
    // gives 52 px.
    delete_button_->setFixedWidth(delete_button_->fontMetrics().horizontalAdvance('M') * 4 + 12);
    row->addWidget(login_button_, 1);
    row->addWidget(delete_button_);
    layout->addLayout(row);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    layout->addSpacing(10);
    layout->addWidget(separator);
    layout->addSpacing(10);

    layout->addWidget(heading(QStringLiteral("NOWY UŻYTKOWNIK"), QStringLiteral("#17a2b8")));
    // Appends a caption and its input at the current end of the layout, so the order of the calls
    // below is the order on screen.
    const auto field = [&](const QString& caption) {
        layout->addWidget(new QLabel(caption));
        auto* edit = new QLineEdit;
        layout->addWidget(edit);
        return edit;
    };
    name_ = field(QStringLiteral("Imię:"));
    surname_ = field(QStringLiteral("Nazwisko:"));
    title_ = field(QStringLiteral("Tytuł zawodowy (np. lic. piel.):"));
    npwz_ = field(QStringLiteral("Numer PWZ:"));

    create_button_ = new QPushButton(QStringLiteral("➕ UTWÓRZ PROFIL"));
    create_button_->setStyleSheet(QStringLiteral("color: #17a2b8; border: 1px solid #17a2b8;"));
    layout->addSpacing(10);
    layout->addWidget(create_button_);

    auto* note = new QLabel(QStringLiteral(
        "* Nowy profil automatycznie pobierze\nustawienia z głównego pliku config.json"));
    QFont small = note->font();
    small.setPointSize(7);
    note->setFont(small);
    note->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(note);
    layout->addStretch(1);

    // Enter logs into the profile shown in the list and nothing else: "🔓 WEJDŹ" is the default
    // button and the other two never take that role when focused. Enter in the new user's
    // fields (or on "➕ UTWÓRZ PROFIL") creates the profile, on "🗑️" asks to delete.
    login_button_->setDefault(true);
    delete_button_->setAutoDefault(false);
    create_button_->setAutoDefault(false);
    for (QObject* w :
         {static_cast<QObject*>(name_), static_cast<QObject*>(surname_),
          static_cast<QObject*>(title_), static_cast<QObject*>(npwz_),
          static_cast<QObject*>(create_button_), static_cast<QObject*>(delete_button_)})
        w->installEventFilter(this);

    connect(login_button_, &QPushButton::clicked, this, &LoginPopup::login);
    connect(delete_button_, &QPushButton::clicked, this, &LoginPopup::delete_profile);
    connect(create_button_, &QPushButton::clicked, this, &LoginPopup::create);

    // Within the area a task bar leaves, in the middle of the screen: the main window behind it
    // is not shown yet, or is about to hide.
    fit_to_screen(this, QSize(400, 650));
    // Measured after the fitting above, because size() must be the final one. The frame counts
    // too: 400x650 with margins of 8 px left, right and below and 31 px above makes 416x689. That
    // outer rectangle is centred and clamped, and move() takes its top left corner. Without a
    // screen, placement is left to the window system.
    if (const QScreen* screen = opening_screen(this)) {
        const QRect area = screen->availableGeometry();
        QRect frame(QPoint(), size().grownBy(frame_margins(this)));
        frame.moveCenter(area.center());
        move(clamp_into(frame, area).topLeft());
    }
    refresh_profiles();
}

// Enter is handled here and swallowed by returning true. If it went on, QDialog would click the
// default button and log into the listed profile while the user is still filling in the form.
// Key_Enter is the one on the numeric keypad.
bool LoginPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Only the delete button is told apart; any other widget that gets this filter will
            // create a profile on Enter.
            if (watched == delete_button_)
                delete_profile();
            else
                create();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginPopup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // After the window is on screen, so that the question stands over it.
    if (!master_checked_)
        QMetaObject::invokeMethod(this, &LoginPopup::check_master_config, Qt::QueuedConnection);
}

void LoginPopup::check_master_config() {
    // A second show event before the queued call has run queues another one, so the flag is tested
    // again here.
    if (master_checked_) return;
    // Set before the question is asked, because a dialog runs its own event loop and a call still
    // in the queue could arrive while it is open.
    master_checked_ = true;
    (void)config::offer_master_repair(this, store_);
}

// Rebuilds the list and selects its first entry, so a caller that wants another one must select it
// afterwards. When the directory does not exist, the list is left as it was.
void LoginPopup::refresh_profiles() {
    const QString dir = store_.paths().profiles_dir;
    if (!QFileInfo(dir).isDir()) return;
    const QStringList names = config::list_profiles(dir);
    combo_->clear();
    combo_->addItems(names);
    // Index -1 means no selection; login() and delete_profile() read that as an empty name and
    // stop.
    combo_->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void LoginPopup::login() {
    const QString name = combo_->currentIndex() >= 0 ? combo_->currentText() : QString();
    if (name.isEmpty()) {
        ui::warn(this, QStringLiteral("Błąd"), QStringLiteral("Wybierz profil z listy."));
        return;
    }
    // The path goes to two places: chosen_ is the dialog's own result, while config_file switches
    // the store to the profile.
    chosen_ = store_.paths().profile_path(name);
    store_.config_file = chosen_;
    store_.print("✅ Wybrano profil: " + name.toStdString());
    // Must come before accept(): a close or reject arriving later then takes the plain QDialog
    // path instead of on_close(), which would wipe chosen_.
    closing_by_choice_ = true;
    accept();
}

// Asks with "No" as the default answer, so a stray Enter deletes nothing. The name is read before
// the question, and the same name is used for the file afterwards.
void LoginPopup::delete_profile() {
    const QString name = combo_->currentIndex() >= 0 ? combo_->currentText() : QString();
    if (name.isEmpty()) return;
    if (!ui::ask_yes_no(this, QStringLiteral("Usuwanie"),
                        QStringLiteral("Czy usunąć profil '%1'?").arg(name), ui::DefaultAnswer::No))
        return;
    const QString path = store_.paths().profile_path(name);
    QFile file(path);
    // On failure the list is not refreshed and the user sees the system's reason.
    if (!file.remove()) {
        ui::error(this, QStringLiteral("Błąd"),
                  QString::fromStdString(config::describe_file_error(path, file.errorString())));
        return;
    }
    refresh_profiles();
    ui::info(this, QStringLiteral("Gotowe"), QStringLiteral("Profil usunięty."));
}

// Works in stages: check the input, build the document from the master or the minimum, put in the
// user's data, write the file, then log in. Each early return leaves the dialog open with the
// fields still filled, so the user can correct them and try again. Only first name and surname are
// required.
void LoginPopup::create() {
    const QString first = name_->text().trimmed();
    const QString last = surname_->text().trimmed();
    const QString title = title_->text().trimmed();
    const QString npwz = npwz_->text().trimmed();
    if (first.isEmpty() || last.isEmpty()) {
        ui::error(this, QStringLiteral("Błąd"), QStringLiteral("Podaj Imię oraz Nazwisko."));
        return;
    }
    // " A " and "B" are trimmed and joined to "A B". The cleaned file name may differ from this,
    // so the file and the list entry go by file_name, while messages show profile_name.
    const QString profile_name = first + QLatin1Char(' ') + last;
    const QString file_name = config::clean_profile_file_name(profile_name);
    if (file_name.isEmpty()) {
        ui::warn(this, QStringLiteral("Błąd"), QStringLiteral("Nieprawidłowa nazwa pliku."));
        return;
    }
    const QString path = store_.paths().profile_path(file_name);
    // A taken name ends the attempt here, before anything is read or written.
    if (QFileInfo::exists(path)) {
        ui::error(this, QStringLiteral("Błąd"), QStringLiteral("Taki profil już istnieje."));
        return;
    }

    Json doc = Json::object();
    bool from_master = false;
    bool master_damaged = false;
    const QString master = store_.paths().master_path;
    // A missing master is not an error: doc stays empty and the minimal document is used without a
    // warning.
    if (QFileInfo::exists(master)) {
        config::ReadResult read = config::read_json_file(master);
        // A damaged master would hand this profile the bare minimum: offer the packaged
        // default first (the window's first check may have been answered "No").
        if (!read.document) {
            store_.print("[LOGIN] Błąd odczytu Master Config: " + read.error);
            // Read again only when the repair reports success; the new result still has to pass
            // the same test below, so a second failure counts as damaged.
            if (config::offer_master_repair(this, store_)) read = config::read_json_file(master);
        }
        if (read.document) {
            doc = std::move(*read.document);
            store_.print("[LOGIN] Pobrano ustawienia z Master Config dla: " +
                         profile_name.toStdString());
        } else {
            master_damaged = true;
        }
    }
    // An empty doc covers three cases: no master, an unreadable one, and one holding an empty
    // object. Only the unreadable one has set master_damaged, so the other two end in a success
    // message with no extra line.
    if (doc.empty())
        doc = config::minimal_profile_document();
    else
        from_master = true;

    // Replaces the whole entry, so personal data stored in the master does not pass to the new
    // profile.
    doc["doc_fields"] = {{"name", first.toStdString()},
                         {"surname", last.toStdString()},
                         {"title", title.toStdString()},
                         {"npwz", npwz.toStdString()}};
    // A geometry copied from the master is kept; the default only fills the gap.
    if (!doc.contains("main_window_geometry")) doc["main_window_geometry"] = "1200x1000";

    // Filled by whichever of the next two steps fails. The || stops at the first failure, so when
    // the keys cannot be protected no file is written.
    std::string error;
    // The master's keys stay as stored (already protected); plain ones of an older master are
    // protected on the way to the new file. Not store_.write_document: that puts back keys the
    // last load could not open, which belong to the profile used before a logout.
    if (!config::protect_keys(doc, store_.protector(), &error) ||
        !config::write_json_atomic(path, doc, &error)) {
        ui::error(this, QStringLiteral("Błąd Zapisu"), QString::fromStdString(error));
        return;
    }
    refresh_profiles();
    // The refresh has just selected the first entry, and login() below uses the selection, so
    // without this line the user could enter someone else's profile. If the name is not listed,
    // findText() gives -1 and login() asks for a choice.
    combo_->setCurrentIndex(combo_->findText(file_name));
    QString message = QStringLiteral("Profil '%1' utworzony.").arg(profile_name);
    if (from_master)
        message += QStringLiteral("\n✅ Pomyślnie skopiowano ustawienia (API, Szablony).");
    else if (master_damaged)
        message += QStringLiteral(
            "\n⚠️ Plik config.json jest uszkodzony: profil dostał tylko ustawienia podstawowe "
            "(bez szablonów i kluczy API).");
    ui::info(this, QStringLiteral("Sukces"), message);
    login();
}

// Ends the dialog without a profile. The base class reject() is called directly, and the flag is
// set first so that a close event following it does not come back here.
void LoginPopup::on_close() {
    chosen_.clear();
    closing_by_choice_ = true;
    QDialog::reject();
}

// Closing the window before a choice counts as giving up. Once the flag is set, the base class
// handles the event.
void LoginPopup::closeEvent(QCloseEvent* event) {
    if (!closing_by_choice_) {
        on_close();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here rather than in closeEvent(), so both need the same split to make sure
// chosen_ is emptied.
void LoginPopup::reject() {
    if (closing_by_choice_) {
        QDialog::reject();
        return;
    }
    on_close();
}

// Blocks until the dialog ends. The return value of exec() is not needed, since a dialog closed
// without a choice has an empty path.
QString ask_for_profile(QWidget* parent, config::ConfigStore& store) {
    LoginPopup popup(parent, store);
    popup.exec();
    return popup.config_file();
}

}  // namespace kelvora::login
