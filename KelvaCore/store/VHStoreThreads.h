#pragma once

class QThreadPool;

// Whom a piece of the store's work keeps waiting: nobody (a reload in the
// background), or the user (the records read right after an unlock, while the
// lock screen waits for them).
enum class VHStoreWork { Background, Awaited };

// The store's own pools for spreading a load over the cores (listing folders,
// decrypting and parsing files), so a busy global pool never holds a load up.
// Background work runs at a lowered priority (vhYieldToOtherThreads); awaited
// work keeps the normal one, on one thread less than the cores, so that with
// the thread that waits for it the load takes every core and the window's
// thread still competes on equal terms with each of them.
QThreadPool &vhStorePool(VHStoreWork work = VHStoreWork::Background);

// Lowers the calling thread's priority once, when it is a thread of the store's
// background pool (not `caller`, which takes part in a blocking map too; never
// call it on the awaited pool, whose threads would stay lowered). The pool reads
// on every core while the window's thread must stay responsive: the kernel
// then serves the window first. The pool's threads never take the store's lock.
void vhYieldToOtherThreads(const class QThread *caller);
