#include "workspace_tab.h"

#include <QLineEdit>

namespace kelvora::gui {

namespace {
QString field_text(const std::map<QString, QPointer<QLineEdit>>& fields, const QString& key) {
    const auto it = fields.find(key);
    return it != fields.end() && it->second ? it->second->text() : QString();
}
}  // namespace

QString AppContext::doc_field(const QString& key) const { return field_text(doc_fields, key); }
QString AppContext::patient_field(const QString& key) const {
    return field_text(patient_fields, key);
}

QString AppContext::_get_patient_str() const {
    return patient_line(patient_field("name"), patient_field("surname"), patient_field("pesel"));
}

QString patient_line(const QString& name, const QString& surname, const QString& pesel) {
    const QString n = name.trimmed();
    const QString s = surname.trimmed();
    const QString p = pesel.trimmed();
    QStringList parts;
    if (!n.isEmpty() || !s.isEmpty()) parts << n + QLatin1Char(' ') + s;
    if (!p.isEmpty()) parts << QStringLiteral("PESEL: ") + p;
    if (parts.isEmpty()) return QString(67, QLatin1Char('.'));
    return parts.join(QStringLiteral(", "));
}

}  // namespace kelvora::gui
