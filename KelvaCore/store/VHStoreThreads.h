#pragma once

class QThreadPool;

// The store's own pool for spreading a load over the cores (listing folders,
// decrypting and parsing files), so a busy global pool never holds a load up.
QThreadPool &vhStorePool();
