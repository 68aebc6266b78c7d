/*
 * Puts the toolkit's texts into the chosen language with two Qt translators: the toolkit's own
 * qtbase file, and a small table for words that file lacks. SetToolkitLanguage stores the choice
 * and installs it at once if an application exists; otherwise the choice waits until
 * InstallToolkitTexts is called again.
 */
#include "platform/vcl/toolkittexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>
#include <memory>

namespace vcl {

namespace {

std::string chosen;
std::unique_ptr<QTranslator> translator;

// Words the toolkit's own translation leaves in English: the file dialogs' kind of a
// folder or drive.
class MissingTexts : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        struct Text { const char* context; const char* source; const char* japanese; };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
        };
        if (chosen != "ja" || !context || !source) return {};
        for (const Text& t : texts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.japanese);
        // A null string makes Qt go on to the next translator, here the qtbase one.
        return {};
    }
    // A QTranslator without a loaded file counts as empty; this one answers from its table
    // instead.
    bool isEmpty() const override { return false; }
};
std::unique_ptr<MissingTexts> missing;

} // namespace

void InstallToolkitTexts()
{
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    if (missing) {
        QCoreApplication::removeTranslator(missing.get());
        missing.reset();
    }
    if (chosen.empty() || chosen == "en" || !QCoreApplication::instance())
        return;
    auto loaded = std::make_unique<QTranslator>();
    // For "ja" this loads "qtbase_ja"; if that fails, neither translator is installed.
    if (!loaded->load(QString::fromStdString("qtbase_" + chosen), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    // Installed later, asked first: it answers only what the toolkit's file lacks.
    QCoreApplication::installTranslator(loaded.get());
    translator = std::move(loaded);
    missing = std::make_unique<MissingTexts>();
    QCoreApplication::installTranslator(missing.get());
}

bool SetToolkitLanguage(const std::string& language)
{
    // Without a translator the same language is tried again, so a choice made before the
    // application existed can still take effect.
    if (language != chosen || !translator) {
        chosen = language;
        InstallToolkitTexts();
    }
    return chosen.empty() || chosen == "en" || translator != nullptr;
}

std::string ToolkitLanguage() { return chosen; }

QLocale ToolkitLocale()
{
    if (chosen.empty() || chosen == "en") return QLocale::system();
    return QLocale(QString::fromStdString(chosen));
}

} // namespace vcl
