#pragma once

#include "VHRowItem.h"

#include <QJsonObject>

// Turns the detail pane's rows back into an item's data at a save: the data of
// the edit, which VHItemMerge then merges with what the store holds by then.
//
// The new data starts from a copy of the data the edit began with, so keys the
// pane does not show (another program's, an importer's, those of a type outside
// the catalogue) survive an edit; older key names ("customRows", "_formFields",
// fields at the top level) are written back under the current ones. The
// password history is left as it was: it is recorded when the edit is merged.
// Pure: runs on any thread, on rows nobody else changes.
class VHItemDataWriter final
{
public:
    static QJsonObject editedData(const VHRowItemList &rows, const QJsonObject &stored);

    // The three steps of editedData, each on the data being built.
    static void saveFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
    static void saveCustomFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
    static void saveFormFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored);
};
