#include "platform/vcl/toolkittexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace vcl {

namespace {
std::string chosen;
std::unique_ptr<QTranslator> translator;
} // namespace

void InstallToolkitTexts()
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    if (chosen.empty() || chosen == "en" || !QCoreApplication::instance())
        return;
    auto loaded = std::make_unique<QTranslator>();
    if (!loaded->load(QString::fromStdString("qtbase_" + chosen), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(loaded.get());
    translator = std::move(loaded);
}

bool SetToolkitLanguage(const std::string& language)
{
    if (language != chosen || !translator) {
        chosen = language;
        InstallToolkitTexts();
    }
    return chosen.empty() || chosen == "en" || translator != nullptr;
}

std::string ToolkitLanguage() { return chosen; }

} // namespace vcl
