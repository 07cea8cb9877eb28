#ifndef AUD_ENV_LOG_H
#define AUD_ENV_LOG_H

// A private library environment whose log the test reads: every level goes
// to the test's list, one trimmed line a message, and nothing to stdout or
// stderr, so that a test can look for the library's own words.

#include "aud_env.h"
#include "aud_log.h"

#include <QString>
#include <QStringList>

inline void AudLogToList(aud_logger *logger, const char *, aud_log_level, const char *text, size_t len)
{
    if (auto *log = static_cast<QStringList *>(aud_logger_get_callback_context(logger)))
        log->append(QString::fromUtf8(text, int(len)).trimmed());
}

// aud_env_new's result; on success *env's log goes to *log, which must
// outlive the environment.
inline aud_error NewEnvLoggingTo(aud_env **env, QStringList *log)
{
    const aud_error e = aud_env_new(env, nullptr, nullptr);
    if (e != AUD_SUCCESS)
        return e;
    aud_logger *lg = aud_env_get_logger(*env);
    aud_logger_set_callback_context(lg, log);
    aud_logger_set_callback(lg, AudLogToList);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_CALLBACK, AUD_LOG_DEBUG);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDOUT, AUD_LOG_NONE);
    aud_logger_set_output_level(lg, AUD_LOG_OUTPUT_STDERR, AUD_LOG_NONE);
    return AUD_SUCCESS;
}

#endif // AUD_ENV_LOG_H
