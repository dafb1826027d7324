# The layers of the code, bottom first. A directory may use only the layers
# below its own and, inside its layer, only the directories listed before it.
# The configure step and the first CTest entry check every #include of the
# sources against this list; tests, benchmarks and tools may use any layer.
# A new directory must be listed here before it builds.

# Foundation and core: the shared framework (JSON, executors, logs, traces,
# the agent protocol, transport, identity and lease), the interaction
# vocabulary, the SQLite layer, failures, diagnostics, the support folder and
# the client of the TorchScript model process (with the runner it starts).
tovrin_layer(foundation
    TovrinIntelligenceCore/foundation TovrinIntelligenceCore/protocol TovrinIntelligenceCore/identity
    TovrinIntelligenceCore/lease TovrinIntelligenceCore/client TovrinInteractionTypes
    Tovrin/database Tovrin/core Tovrin/torchscript Tovrin/torchscript/runner)

# Values, platform facts and pure languages: volumes, the device environment,
# desktop entries, time codes, file kinds, facts, revisions, paths and placeholders, the
# search language, the JSON re-indenter, safe text document loading with its
# formatters, Moment intervals, clip export values (the Moments playlist plays
# clip ranges), tag and Moment values, output rule values, composition values,
# backups, work-queue records.
tovrin_layer(values
    Tovrin/ocr  # the one Tesseract wrapper: the engine pool, words with boxes
    Tovrin/volumes Tovrin/deviceenvironment Tovrin/desktopentry
    Tovrin/timecode  # typed and shown time codes, the duration formatters, differences in whole microseconds
    Tovrin/files Tovrin/search
    Tovrin/jsonreindenter  # JSON text laid out afresh, one element a line
    Tovrin/pdfdocument  # PDF documents opened from regular files through Qt PDF
    Tovrin/documentrendering  # text documents read safely, decoded and formatted; the RTF reader; open timing; Markdown, anchors, links, outlines
    Tovrin/momentinterval
    Tovrin/listselection  # selection values the result lists share: the range selected by dragging
    Tovrin/clipexport Tovrin/tags Tovrin/momentwatch Tovrin/outputs Tovrin/composition Tovrin/backups
    Tovrin/intelligencework)

# Stores: the vector extension, embedding spaces, image vectors, the
# transcript store (and the composition's sidecar window, which holds a
# transcript), the transcript clip slicer and export names over those,
# transcript search over it, the library store, the tag database
# and the saved Moment Watches.
tovrin_layer(stores
    Tovrin/vec1 Tovrin/embeddings Tovrin/visualsearch Tovrin/visualsearch/upright Tovrin/transcripts Tovrin/composition/sidecarwindow
    Tovrin/transcriptclips  # inherited transcripts, clip ranges and selection spans, output base names
    Tovrin/transcriptsearch
    Tovrin/searchevidence  # the evidence log of selected transcript results, as CSV or Markdown
    Tovrin/library Tovrin/tags/store Tovrin/momentwatch/store)

# Engines: tag-aware queries on one file, the scheduler and work queue,
# transcription, jobs, the diagnostic report, durable file operations, the
# browser's file model, merge rendering and the Moment Watch query engine.
tovrin_layer(engines
    Tovrin/tags/query  # tag-aware transcript queries on one file (needs the transcript document)
    Tovrin/outputs/destination  # the output destination service
    Tovrin/visualsearch/queries  # Visual Search queries: query vectors, the folder search controller, unified sections
    Tovrin/intelligence Tovrin/transcription Tovrin/jobs Tovrin/diagnosticreport Tovrin/fileops Tovrin/browser
    Tovrin/mergerender Tovrin/mergerender/preview Tovrin/momentwatch/engine
    Tovrin/clipexport/worker  # the clip export worker: stream-copy cuts, re-encodes, audio chapters
    Tovrin/clipexportservice  # the clip export service: jobs, artifacts, settlement and clean-up
    Tovrin/clipexport/provenance  # an exported file's sources and settings, read from its sidecar
    Tovrin/livetextanalysis  # Live Text's analysis of a picture and the exact frames of a video
    )

# Orchestration: the agent's lifecycle on the application's side, the
# transcription coordinator, Related Search's embedding service with its
# capability and queue, and the intelligence runtime with its workers.
tovrin_layer(orchestration
    Tovrin/visualsearch/indexing  # Visual Search indexing: capability, work queue, service and its job
    Tovrin/intelligenceruntime/agentlifecycle Tovrin/transcriptioncoordinator Tovrin/transcriptembedding
    Tovrin/intelligenceruntime
    Tovrin/agentservice)  # the agent's served side: its service over the runtime controller, the one-agent lock

# App state and shell: the window's pane layout, observed properties and
# bindings, playback and thumbnails, viewer models, the document viewer's
# values, the tag controller, the Moment Watch controller, the settings'
# services, the application state, the shell's composition helpers and
# policies.
tovrin_layer(app
    Tovrin/panelayout  # the side panes' tier, placements and widths, which the application state keeps
    Tovrin/observation
    Tovrin/outputs/outputsettings  # the output panel's texts and actions, the inspector's output card without widgets
    Tovrin/playback  # playback failures, the least Qt Multimedia player, Now Playing and its MPRIS system
    Tovrin/thumbnails  # the thumbnail services of items, Moment frames (service, pool, FFmpeg generator) and the timeline
    Tovrin/externalopen  # the viewer retrieval record, the failure text of a document
    Tovrin/mediaviewers Tovrin/documentviewer Tovrin/tags/tag_controller
    Tovrin/livetext Tovrin/videoviewer  # Live Text sessions; the video player surface's and transport's decisions
    Tovrin/quickviewer  # the quick viewer's session: one window's files, availability, viewers and loads
    Tovrin/momentwatch/controller  # the Moment Watch controller: live states, commands, evaluation and refresh
    Tovrin/momentwatch/results  # the Moment Watch results without widgets: order, groups, sections, texts, keys and drags
    Tovrin/settings  # search index maintenance, the settings panels, software updates
    # The application state, one area a component, bottom first; the state
    # itself builds, owns and connects them.
    Tovrin/appstate/values  # the values the areas hold and hand each other, run modes, defaults keys
    Tovrin/appstate/area  # what each area is built on: setter follow-ups, the defaults it writes
    Tovrin/appstate/desktop  # the window's message and what it reaches of the desktop: the file manager, web pages, Live Text, the run mode
    Tovrin/appstate/window  # panes, sections, settings and jobs requests
    Tovrin/appstate/query  # the search text and scope with the field's focus; the folder's tags and the tag filter; their values
    Tovrin/appstate/locations  # the destination and its titles, recents, favourites, volumes, monitored folders
    Tovrin/appstate/listing  # the folder's listing with its load and enrichment flags; the selected items and the anchor
    Tovrin/appstate/merge  # the merge's preparation (fetching, measuring) and its review before the export
    Tovrin/appstate/momentwatches  # the watch shown and its Moment selection, the playlist, watch actions and backups, Moment exports
    Tovrin/appstate/intelligence  # the lifecycle under the lease, transcription asked for, transcript exports, the inspector's capabilities
    Tovrin/appstate/viewers  # the viewer states and the calls made of them, commands on the viewer in front, the way back, document requests
    Tovrin/appstate/browser  # the listing, its load, patches and live updates, items and caches, viewport, selection, enrichment, type facts
    Tovrin/appstate/fileactions  # rename and move with transcripts, dropped transfers, Move to Trash, their confirmations and messages
    Tovrin/appstate/search  # the text and scope and their routing, unified search results, result selection, evidence, Visual Search per folder
    Tovrin/appstate/tags  # the folder's tags and the tag filter, tag navigation, tagged ranges, Moment marks and edits at the playhead
    Tovrin/appstate
    Tovrin/momentwatch/builder  # the Moment Watch builder without widgets: draft, model, rule status, actions
    Tovrin/documentviewer/documentviewer_state  # the document viewer's host over the application state
    Tovrin/transcriptpanel  # the transcript panel without widgets: presentation, selection and keys, loading and find settling
    Tovrin/viewerchrome  # the viewers' shared chrome without widgets: the immersive overlay controller, labels, Moment lanes, the Moment strip's menu and rules, the transcript sidebar's actions
    Tovrin/videoviewer/videoviewer_control  # the video viewer's key map and change handlers over the application state
    Tovrin/searchresults/model  # the query fields' decisions: syntax styling, scope menu, focus, clicks, drops
    Tovrin/browsercontent  # what the browser column shows, from a snapshot of the state
    Tovrin/browserhost  # the browser hosts' coordinator, apply inputs, drop rules, trace and item menu
    Tovrin/shell
    Tovrin/transcriptionsettings  # the transcription settings without widgets: the administration model, folder rows and actions
    Tovrin/searchresults/selectionmodel  # the search selection bar's values and actions: summary, controls, menus, outcome
    Tovrin/mediaviewers/imageviewer_control  # the image viewer's geometry, content, toolbar decisions and key map over the application state
    Tovrin/menucommands  # the menu bar's items from the state and focused values, and what they run
    Tovrin/compositionpreview  # the merge preview player and its output through Qt Multimedia
    Tovrin/mergereview  # the merge review without widgets: its editor, source and destination checks, texts and rules
    Tovrin/windowchrome)  # the main window's play-mode chrome and its Esc step, without widgets

# Widgets: the design system and every view (in TovrinUI).
tovrin_layer(widgets
    Tovrin/design Tovrin/uikit
    Tovrin/playback/playback_ui  # the galleries' inline video player view
    Tovrin/thumbnails/thumbnails_ui  # the Moment tile, used by the search, Moment Watch and merge views
    Tovrin/fileops/fileops_ui
    Tovrin/shell/shell_ui  # the shell's widgets: the pane scaffold, the shortcuts' key sequences
    Tovrin/tags/tags_ui  # before the results views: they show its tag chips
    Tovrin/searchresults
    Tovrin/momentwatch/momentwatch_ui  # the Moment Watch results views, the sidebar's Moment Watches section, the builder sheet and its rule editor
    Tovrin/jobsui
    Tovrin/transcriptviews  # after the tags' widgets: its tagged-range menus are theirs
    Tovrin/viewerchrome/viewerchrome_ui  # the viewers' shared chrome: the immersive overlay's window, buttons, volume, playlist bar, the Moment strip, the transcript panel
    Tovrin/browserui Tovrin/intelligenceruntime/agentlifecycle/agentlifecycle_ui
    Tovrin/compositionpreview/compositionpreview_ui
    Tovrin/mergereview/mergereview_ui  # the merge review sheet
    Tovrin/documentviewer/markdownstyle_ui  # the Markdown render style from the design snapshot
    Tovrin/documentviewer/documenttext_ui  # the read-only text view (Qt Widgets)
    Tovrin/documentviewer/documentviewer_ui  # the viewer's main view over both previews; the isolated web preview (Qt PDF, the HTML page from its maker)
    Tovrin/documentviewer/webpage_ui  # the isolated web preview's HTML page on Qt WebEngine (in TovrinWeb)
    Tovrin/clipexport/clipexport_ui  # the provenance card and the selection span lane
    Tovrin/videoviewer/videoviewer_ui  # the video player surface, its state overlays and Live Text host, the transport card
    Tovrin/mediaviewers/mediaviewers_ui  # the image viewer: its surface, toolbar, play-mode controls and view; the audio viewer
    Tovrin/quickviewer/quickviewer_ui  # the quick viewer window: header, content area, panes, transport, transcript panel
    Tovrin/mediaviewers/viewerhost_ui  # the library window's centre: the viewer host and the immersive chrome
    Tovrin/outputs/outputs_ui  # the Output settings panel and the inspector's output card
    Tovrin/settings/settings_ui  # the settings window's content
    Tovrin/menucommands/menucommands_ui  # the menu bar's QMenus and QActions over the menu model
    Tovrin/mainwindow)  # the library window: content, toolbar, pane chrome, inspector pane

# Executables and tools.
tovrin_layer(executables
    TovrinIntelligenceAgent TovrinAppExecutable tools)
