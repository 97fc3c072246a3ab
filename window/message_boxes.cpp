#include "window/message_boxes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/settings/program_path.h"

namespace quintaro {
namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text, const BoxExtras& extras)
{
    // No parent: a top-level dialog is centred on the screen, not on a window.
    QMessageBox box(icon, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text),
                    QMessageBox::Ok);
    const std::string under = extras.fixedText.empty() || extras.informative.empty()
                                  ? extras.fixedText + extras.informative
                                  : extras.fixedText + "\n\n" + extras.informative;
    if (!under.empty()) box.setInformativeText(QString::fromStdString(under));
    // Plain text, set once the labels exist: a service's reason or a path
    // may hold what looks like markup.
    box.setTextFormat(Qt::PlainText);
    if (!extras.details.empty()) box.setDetailedText(QString::fromStdString(extras.details));
    const QPushButton* action = extras.actionCaption.empty()
                                    ? nullptr
                                    : box.addButton(QString::fromStdString(extras.actionCaption),
                                                    QMessageBox::ActionRole);
    if (!extras.supportReport.empty()) {
        QPushButton* copy = box.addButton(QStringLiteral("Copiar relatório"), QMessageBox::ActionRole);
        // Copying is no answer to the box: it stays open for OK (the box
        // closes through the button's clicked signal, which is taken over).
        QObject::disconnect(copy, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(copy, &QPushButton::clicked, &box, [report = QString::fromStdString(extras.supportReport)] {
            QGuiApplication::clipboard()->setText(report);
        });
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (action && box.clickedButton() == action && extras.action) extras.action();
}

} // namespace

void ShowMessage(const std::string& text, const BoxExtras& extras) { ShowBox(QMessageBox::NoIcon, text, extras); }

void ShowErrorBox(const std::string& text, const BoxExtras& extras) { ShowBox(QMessageBox::Critical, text, extras); }

} // namespace quintaro
