#pragma once

#include "VHError.h"

#include <QString>

#include <zip.h>

// Where libzip writes a new archive: a hidden file beside the destination,
// created 0600 and exclusively, that takes the destination's name (replacing
// an older file atomically) only after everything is written and synced. A
// failed or abandoned archive leaves nothing behind.
class VHZipFileSink final
{
public:
    explicit VHZipFileSink(const QString &destination);
    ~VHZipFileSink();
    VHZipFileSink(const VHZipFileSink &) = delete;
    VHZipFileSink &operator=(const VHZipFileSink &) = delete;

    // A new, empty archive writing through this sink (null with `error`). The
    // sink must outlive the archive.
    zip_t *open(VHError *error);

    // Finishes the archive (zip_close) or discards it; answers whether the
    // destination now holds it.
    [[nodiscard]] bool close(zip_t *archive, VHError *error);

private:
    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t run(void *data, zip_uint64_t length, zip_source_cmd_t command);
    void removeTemporary();

    QString m_destination;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
    zip_error_t m_error;
    VHError m_failure;
};
