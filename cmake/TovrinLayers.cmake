# The layers of the code, bottom first. A directory may use only the layers
# below its own and, inside its layer, only the directories listed before it.
# The configure step and the first CTest entry check every #include of the
# sources against this list; tests, benchmarks and tools may use any layer.
# A new directory must be listed here before it builds.

# Foundation and core: the shared framework (JSON, executors, logs, traces,
# the agent protocol, transport, identity and lease), the interaction
# vocabulary, the SQLite layer, failures, diagnostics and the support folder.
tovrin_layer(foundation
    TovrinIntelligenceCore/foundation TovrinIntelligenceCore/protocol TovrinIntelligenceCore/identity
    TovrinIntelligenceCore/lease TovrinIntelligenceCore/client TovrinInteractionTypes
    Tovrin/database Tovrin/core)

# Values, platform facts and pure languages: volumes, the device environment,
# file kinds, facts, revisions, paths and placeholders, the search language,
# tag and Moment values, composition values, backups, work-queue records.
tovrin_layer(values
    Tovrin/volumes Tovrin/deviceenvironment Tovrin/files Tovrin/search Tovrin/momentwatch Tovrin/tags
    Tovrin/composition Tovrin/backups Tovrin/intelligencework)

# Stores: the vector extension, embedding spaces, image vectors, the
# transcript store and the library store.
tovrin_layer(stores
    Tovrin/vec1 Tovrin/embeddings Tovrin/visualsearch Tovrin/transcripts Tovrin/library)

# Engines: the scheduler and work queue, transcription, jobs, the diagnostic
# report, durable file operations and the browser's file model.
tovrin_layer(engines
    Tovrin/intelligence Tovrin/transcription Tovrin/jobs Tovrin/diagnosticreport Tovrin/fileops Tovrin/browser)

# Orchestration: the transcription coordinator and the intelligence runtime
# with its workers.
tovrin_layer(orchestration
    Tovrin/transcriptioncoordinator Tovrin/intelligenceruntime)

# App state and shell: viewer models, the application state, the shell's
# composition helpers.
tovrin_layer(app
    Tovrin/mediaviewers Tovrin/appstate Tovrin/shell)

# Widgets: the design system and every view (in TovrinUI).
tovrin_layer(widgets
    Tovrin/design Tovrin/fileops/fileops_ui Tovrin/searchresults Tovrin/transcriptviews Tovrin/jobsui
    Tovrin/browserui)

# Executables and tools.
tovrin_layer(executables
    TovrinIntelligenceAgent TovrinAppExecutable tools)
