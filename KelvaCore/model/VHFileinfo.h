#pragma once

#include <QUrl>

// One entry of the package's file listing: the file's URL, whether it is a
// folder, and its size in bytes as the file system reports it.
class VHFileinfo final
{
public:
    VHFileinfo() = default;
    VHFileinfo(const QUrl &url, bool directory, qint64 size) : m_url(url), m_directory(directory), m_size(size) {}

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    bool isDirectory() const { return m_directory; }
    bool directory() const { return m_directory; }
    void setDirectory(bool directory) { m_directory = directory; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }

private:
    QUrl m_url;
    bool m_directory = false;
    qint64 m_size = 0;
};
