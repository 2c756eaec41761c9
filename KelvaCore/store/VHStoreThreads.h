#pragma once

class QThreadPool;

// The store's own pool for spreading a load over the cores (listing folders,
// decrypting and parsing files), so a busy global pool never holds a load up.
QThreadPool &vhStorePool();

// Lowers the calling thread's priority once, when it is a thread of the store's
// pool (not `caller`, which takes part in a blocking map too). The pool reads
// on every core while the window's thread must stay responsive: the kernel
// then serves the window first. The pool's threads never take the store's lock.
void vhYieldToOtherThreads(const class QThread *caller);
