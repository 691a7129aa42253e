#pragma once
// A shipped machine description changed by a test, for a run that needs one
// fact of the machine different (a start argument, a user already on disk).

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <string>

// The shipped description `name` changed by `edit`, written to a temporary
// file that lives as long as the answer.
inline std::unique_ptr<QTemporaryFile> variantOf(const std::string& name,
                                                 const std::function<void(QJsonObject&)>& edit) {
    QFile shipped(QString::fromStdString(std::string(ARVENEL_SOURCE_DIR "/resources/machines/") + name + ".json"));
    if (!shipped.open(QIODevice::ReadOnly)) return nullptr;
    QJsonObject machine = QJsonDocument::fromJson(shipped.readAll()).object();
    edit(machine);
    auto description = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/arvenel-machine-XXXXXX.json");
    if (!description->open()) return nullptr;
    description->write(QJsonDocument(machine).toJson());
    description->flush();
    return description;
}
