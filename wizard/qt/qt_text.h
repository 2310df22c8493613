// Between the page logic's texts and colours and Qt's.
#pragma once

#include <QColor>
#include <QString>
#include <string>

namespace tesmond::qt {

inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
inline std::string S(const QString& text) {
  return text.toStdString();
}
// A colour written 0x00BBGGRR.
inline QColor ColourOf(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}
// The object name of control `id`, which tests find it by.
inline QString ControlName(int id) {
  return QStringLiteral("ctrl%1").arg(id);
}

}  // namespace tesmond::qt
