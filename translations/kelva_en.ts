<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
    <context>
        <name>VHChooserView</name>
        <message numerus="yes">
            <source>%n item(s). %1 selected.</source>
            <translation>
                <numerusform>%n item. %1 selected.</numerusform>
                <numerusform>%n items. %1 selected.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHDamagedItemsNotice</name>
        <message numerus="yes">
            <source>%n item(s) could not be read: their files are damaged and were left as they are. Backups are in Preferences ▸ Backups (%1).</source>
            <translation>
                <numerusform>%n item could not be read: its file is damaged and was left as it is. Backups are in Preferences ▸ Backups (%1).</numerusform>
                <numerusform>%n items could not be read: their files are damaged and were left as they are. Backups are in Preferences ▸ Backups (%1).</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHDatabaseImporter</name>
        <message numerus="yes">
            <source> and %n more record(s)</source>
            <translation>
                <numerusform> and %n more record</numerusform>
                <numerusform> and %n more records</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHFileMenus</name>
        <message numerus="yes">
            <source>Quick Look %n item(s)</source>
            <translation>
                <numerusform>Quick Look %n item</numerusform>
                <numerusform>Quick Look %n items</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHFilePresenter</name>
        <message numerus="yes">
            <source>Decrypting %n item(s)</source>
            <translation>
                <numerusform>Decrypting %n item</numerusform>
                <numerusform>Decrypting %n items</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Encrypting %n item(s)</source>
            <translation>
                <numerusform>Encrypting %n item</numerusform>
                <numerusform>Encrypting %n items</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHFileView</name>
        <message numerus="yes">
            <source>Are you sure you want to permanently delete the %n item(s)?</source>
            <translation>
                <numerusform>Are you sure you want to permanently delete the %n item?</numerusform>
                <numerusform>Are you sure you want to permanently delete the %n items?</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHGeneralPane</name>
        <message numerus="yes">
            <source> minute(s)</source>
            <translation>
                <numerusform> minute</numerusform>
                <numerusform> minutes</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHImporter</name>
        <message numerus="yes">
            <source>%n item(s) had been imported before.</source>
            <translation>
                <numerusform>%n item had been imported before.</numerusform>
                <numerusform>%n items had been imported before.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Imported %n item(s).</source>
            <translation>
                <numerusform>Imported %n item.</numerusform>
                <numerusform>Imported %n items.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Imported %n attachment(s).</source>
            <translation>
                <numerusform>Imported %n attachment.</numerusform>
                <numerusform>Imported %n attachments.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Skipped %n record(s) that could not be imported or were already there.</source>
            <translation>
                <numerusform>Skipped %n record that could not be imported or was already there.</numerusform>
                <numerusform>Skipped %n records that could not be imported or were already there.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Exported %n item(s)</source>
            <translation>
                <numerusform>Exported %n item</numerusform>
                <numerusform>Exported %n items</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>and %n attachment(s) to “%1”.</source>
            <translation>
                <numerusform>and %n attachment to “%1”.</numerusform>
                <numerusform>and %n attachments to “%1”.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n attachment(s) could not be read and were left out.</source>
            <translation>
                <numerusform>%n attachment could not be read and was left out.</numerusform>
                <numerusform>%n attachments could not be read and were left out.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Skipped %n record(s): %1.</source>
            <translation>
                <numerusform>Skipped %n record: %1.</numerusform>
                <numerusform>Skipped %n records: %1.</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Parts of %n item(s) could not be read: %1.</source>
            <translation>
                <numerusform>Parts of %n item could not be read: %1.</numerusform>
                <numerusform>Parts of %n items could not be read: %1.</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHItemMenus</name>
        <message numerus="yes">
            <source>Restore %n item(s)</source>
            <translation>
                <numerusform>Restore %n item</numerusform>
                <numerusform>Restore %n items</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHItemRow</name>
        <message numerus="yes">
            <source>%n item(s)</source>
            <translation>
                <numerusform>%n item</numerusform>
                <numerusform>%n items</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHItemView</name>
        <message numerus="yes">
            <source>Moving %n item(s) to the Trash…</source>
            <translation>
                <numerusform>Moving %n item to the Trash…</numerusform>
                <numerusform>Moving %n items to the Trash…</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>Restoring %n item(s)…</source>
            <translation>
                <numerusform>Restoring %n item…</numerusform>
                <numerusform>Restoring %n items…</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n item(s) found</source>
            <translation>
                <numerusform>%n item found</numerusform>
                <numerusform>%n items found</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHLastPassImporter</name>
        <message numerus="yes">
            <source>the record on line %1 has %n field(s) where the header names %2</source>
            <translation>
                <numerusform>the record on line %1 has %n field where the header names %2</numerusform>
                <numerusform>the record on line %1 has %n fields where the header names %2</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>the record on line %1 has %n field(s) where a LastPass record has %2</source>
            <translation>
                <numerusform>the record on line %1 has %n field where a LastPass record has %2</numerusform>
                <numerusform>the record on line %1 has %n fields where a LastPass record has %2</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>the record on lines %1 to %2 has %n field(s) where the header names %3</source>
            <translation>
                <numerusform>the record on lines %1 to %2 has %n field where the header names %3</numerusform>
                <numerusform>the record on lines %1 to %2 has %n fields where the header names %3</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>the record on lines %1 to %2 has %n field(s) where a LastPass record has %3</source>
            <translation>
                <numerusform>the record on lines %1 to %2 has %n field where a LastPass record has %3</numerusform>
                <numerusform>the record on lines %1 to %2 has %n fields where a LastPass record has %3</numerusform>
            </translation>
        </message>
    </context>
    <context>
        <name>VHLockView</name>
        <message numerus="yes">
            <source>Wrong password several times: the next try waits %n second(s).</source>
            <translation>
                <numerusform>Wrong password several times: the next try waits %n second.</numerusform>
                <numerusform>Wrong password several times: the next try waits %n seconds.</numerusform>
            </translation>
        </message>
    </context>
</TS>
