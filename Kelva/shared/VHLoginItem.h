#pragma once

#include <QString>
#include <QStringList>

// The helper program as a login item: enabled means it starts with the session
// and runs now; disabled means neither. Called on the helper link's own thread.
class VHLoginItem
{
public:
    virtual ~VHLoginItem() = default;
    [[nodiscard]] virtual bool setEnabled(bool enabled, QString *error) = 0;
};

// The XDG way: an autostart entry in ~/.config/autostart, and the helper process
// started or stopped at once. Stopping sends SIGTERM to the process behind the
// helper's socket, after checking that it runs our user's KelvaHelper program.
class VHXdgLoginItem final : public VHLoginItem
{
public:
    // `helperProgram` empty = found beside this program (or in the build tree).
    explicit VHXdgLoginItem(const QString &helperSocket, const QString &helperProgram = {});

    bool setEnabled(bool enabled, QString *error) override;

    static QString autostartFile();
    static QString defaultHelperProgram();
    // Whether process `pid` is one of our user's, named and started as
    // "KelvaHelper" (see the .cpp for what that can and cannot tell).
    static bool isHelperProcess(qint64 pid);
    // The autostart entry's Exec value that runs `program` whatever its path holds
    // (spaces, quotes, "$", "`", "%", backslashes).
    static QString execValue(const QString &program);

private:
    bool writeAutostartEntry(QString *error) const;
    bool startProcess(QString *error);
    static void keepDescriptorsFromTheHelper();
    void stopProcess();

    QString m_socket;
    QString m_program;
    qint64 m_startedPid = 0;
};
