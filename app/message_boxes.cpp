#include "app/message_boxes.h"

#include <QMessageBox>

#include "app/core/program_path.h"

namespace quintaro {
namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text, const std::string& details = {})
{
    // No parent: a top-level dialog is centred on the screen, not on a window.
    QMessageBox box(icon, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text),
                    QMessageBox::Ok);
    if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void ShowMessage(const std::string& text) { ShowBox(QMessageBox::NoIcon, text); }

void ShowErrorBox(const std::string& text, const std::string& details)
{
    ShowBox(QMessageBox::Critical, text, details);
}

} // namespace quintaro
