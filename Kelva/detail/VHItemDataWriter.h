#pragma once

#include "VHRowItem.h"

#include <QJsonObject>

// Turns the detail pane's rows back into an item's data at a save.
//
// The new data starts from a copy of the data the store holds now, so keys the
// pane does not show (another program's, an importer's, those of a type outside
// the catalogue) survive an edit; older key names ("customRows", "_formFields",
// "_passwordHistory", fields at the top level) are written back under the
// current ones. A password row's change is recorded in the history by
// VHPasswordHistory's rule. Pure: runs on any thread, on rows nobody else changes.
class VHItemDataWriter final
{
public:
    // `timestamp`: the moment of the save, seconds since 2001-01-01 UTC.
    static QJsonObject dictionaryFormData(
        const VHRowItemList &rows, const QJsonObject &stored, double timestamp);

    // The four steps of dictionaryFormData, each on the data being built.
    static void saveFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
    static void savePasswordHistory(
        QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored, double timestamp);
    static void saveCustomFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
    static void saveFormFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
};
