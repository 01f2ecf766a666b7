// Attributes for clang's thread-safety analysis (-Wthread-safety): which lock guards a member,
// which lock a function needs held, and which calls take and let go of a lock. Clang checks them
// at compile time; under any other compiler they expand to nothing.
#pragma once

#if defined(__clang__)
#define TOLM_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define TOLM_THREAD_ANNOTATION(attribute)
#endif

// A type whose objects are locks, named `kind` in the analysis's messages.
#define TOLM_CAPABILITY(kind) TOLM_THREAD_ANNOTATION(capability(kind))
// A type whose objects hold a lock from their construction to their end.
#define TOLM_SCOPED_CAPABILITY TOLM_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only with `lock` held.
#define TOLM_GUARDED_BY(lock) TOLM_THREAD_ANNOTATION(guarded_by(lock))
// A function called only with these locks held; it neither takes nor lets them go.
#define TOLM_REQUIRES(...) TOLM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes these locks (its own object when none is named) and returns holding them.
#define TOLM_ACQUIRE(...) TOLM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of these locks (its own object when none is named).
#define TOLM_RELEASE(...) TOLM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function called only without these locks held, because it takes them itself.
#define TOLM_EXCLUDES(...) TOLM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
