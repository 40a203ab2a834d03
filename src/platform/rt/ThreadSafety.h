#pragma once

// Clang's thread-safety annotations: a mutex is a capability, the state it guards says so, and clang (with
// -Wthread-safety) checks at compile time that every use holds it. Other compilers see nothing.
#if defined(__clang__)
#define OMBRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define OMBRA_THREAD_ANNOTATION(x)
#endif

#define OMBRA_CAPABILITY(name) OMBRA_THREAD_ANNOTATION(capability(name))
#define OMBRA_SCOPED_CAPABILITY OMBRA_THREAD_ANNOTATION(scoped_lockable)
#define OMBRA_GUARDED_BY(m) OMBRA_THREAD_ANNOTATION(guarded_by(m))
#define OMBRA_PT_GUARDED_BY(m) OMBRA_THREAD_ANNOTATION(pt_guarded_by(m))
#define OMBRA_REQUIRES(...) OMBRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define OMBRA_ACQUIRE(...) OMBRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define OMBRA_RELEASE(...) OMBRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define OMBRA_TRY_ACQUIRE(...) OMBRA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define OMBRA_EXCLUDES(...) OMBRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define OMBRA_RETURN_CAPABILITY(m) OMBRA_THREAD_ANNOTATION(lock_returned(m))
#define OMBRA_NO_THREAD_SAFETY_ANALYSIS OMBRA_THREAD_ANNOTATION(no_thread_safety_analysis)
