// Qt's own texts in Brazilian Portuguese (the buttons of its boxes, "Mostrar
// detalhes..."), from Debian's qt6-translations-l10n.
#pragma once

#include <QTranslator>

namespace quintaro {

// Loads the translation into translator and installs it in the running
// application; false when the file is missing (Qt's English texts stay).
// The translator must outlive its use.
bool InstallQtPortuguese(QTranslator& translator);

} // namespace quintaro
