// A profile read and merged with a master at login, then the profile document built from it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/config/config_store.h"
#include "core/log.h"
#include "fuzz_target.h"
#include "json_inputs.h"
#include "platform/dummy_secret_protector.h"

namespace {

struct Setup {
    QTemporaryDir dir;
    kelvora::config::AppPaths paths = kelvora::config::AppPaths::under(dir.filePath("Kelvora"));
    kelvora::log::ScopedSinks quiet{kelvora::log::Sinks{
        [](const std::string&) {}, [](const std::string&, const std::string&) {}}};
    Setup() {
        QDir().mkpath(paths.profiles_dir);
        QFile master(paths.master_path);
        if (master.open(QIODevice::WriteOnly))
            master.write(R"({"visit_templates": ["M"], "clinic_data": {"name": "Poradnia"},
                             "ai_config": {"active_provider": "gemini", "gemini": {"key": ""}}})");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    const QString profile = setup.paths.profile_path(QStringLiteral("fuzz"));
    {
        QFile file(profile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    kelvora::config::ConfigStore store(setup.paths,
                                       std::make_shared<kelvora::platform::DummySecretProtector>());
    store.config_file = profile;
    const kelvora::config::GuiConfigIn in = store.load_gui_config(true);
    kelvora::config::GuiConfigOut out;
    out.clinic_data = in.clinic_data;
    out.ai_settings = in.ai.ai_settings;
    out.visit_templates = in.visit_templates;
    (void)kelvora::config::dump_document(
        kelvora::config::build_profile_document(out, in.app_config));
    // The damaged copies a bad profile leaves are not ours to keep between runs.
    for (const QString& name : QDir(setup.paths.profiles_dir).entryList(QDir::Files))
        if (name != QStringLiteral("fuzz.json"))
            QFile::remove(QDir(setup.paths.profiles_dir).filePath(name));
    return 0;
}

std::vector<std::string> kelvora_fuzz_generated_inputs() {
    using namespace kelvora::fuzz;
    return {
        R"({"api_key": "", "ai_config": {"active_provider": "openai", "openai": {"key": "sk-x", "model": "gpt"}},
            "doc_fields": {"name": "Jan", "surname": "Nowak", "title": "lek.", "npwz": "1234567"},
            "tab_order": ["physio", "ipz", "nieznana"], "main_window_geometry": "1400x900+-8+10",
            "visit_templates": ["A", 7], "lekarz": {"imie": "Adam"}})",
        R"({"lekarz": {"imie": "Jan", "nazwisko": "Kowalski", "tytul": "dr", "pwz": 1234567}})",
        "{\"clinic_data\": " + nested_arrays(1'000'000) + "}",
        many_keys(80'000, "p"),
        "",
        "{uszkodzony",
        "[1, 2, 3]",
    };
}
