#pragma once

// The two channels of the system services and the shapes of what crosses
// them: method names, error codes and the maps both sides build and read.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quillet::sysapi {

inline const QString kChannel = QStringLiteral("tov_sysapi");
inline const QString kDropChannel = QStringLiteral("tov_sysapi/drop");

inline const QString kPickFiles = QStringLiteral("pickFiles");
inline const QString kPickDirectory = QStringLiteral("pickDirectory");
inline const QString kGetSavePath = QStringLiteral("getSavePath");
inline const QString kGetDisplayMetrics = QStringLiteral("getDisplayMetrics");
inline const QString kDropEvent = QStringLiteral("dropEvent");
inline const QString kSetEnabled = QStringLiteral("setEnabled");

// Error codes with their fixed messages.
struct ChannelError {
  QString code;
  QString message;
};
inline const ChannelError kDialogInProgress{QStringLiteral("dialog_in_progress"),
                                            QStringLiteral("A file dialog is already open")};
inline const ChannelError kInvalidArguments{QStringLiteral("invalid_arguments"),
                                            QStringLiteral("Expected file dialog options")};
inline const ChannelError kDialogFailed{QStringLiteral("dialog_failed"), QStringLiteral("The native file dialog failed")};
inline const ChannelError kNoLocalPath{QStringLiteral("invalid_path"), QStringLiteral("No local path was selected")};
inline const ChannelError kSelectionUnreadable{QStringLiteral("invalid_path"),
                                               QStringLiteral("Cannot read the selected files")};
inline const ChannelError kSelectedFileInaccessible{QStringLiteral("invalid_path"),
                                                    QStringLiteral("Cannot access the selected file")};

// One chosen file: "path" and "name", the part after the last "\" or "/".
QVariantMap selectedFileEntry(const QString& path);

// What a file dialog call asks for; a value of the wrong kind counts as
// absent.
struct FileDialogOptions {
  QString extension;
  bool multiple = false;
  QString title;
  std::optional<QStringList> extensions;
  QString name;
};
// None when the argument is not a map.
std::optional<FileDialogOptions> readFileDialogOptions(const QVariant& arguments);

// The dialog's filter for the extensions: "*.png;*.jpg"; empty for none.
QString fileDialogFilter(const QStringList& extensions);
// The path with "." and the extension appended, unless it already ends
// with them (compared without regard to case).
QString appendExtension(const QString& path, const QString& extension);

// A drop event as it crosses: "phase", "x", "y" and "items".
QVariantMap dropEventMap(const QString& phase, double x, double y, const QVariantList& items);

}  // namespace quillet::sysapi
