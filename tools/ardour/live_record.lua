-- Makes a headless Ardour session with Vesperine on a mono track and records a region on that track
-- (silence from the dummy backend; ardour_live.sh puts the vocal stem into its file afterwards, since
-- ardour7-lua cannot import a file). Run by tools/ardour/ardour_live.sh.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local rate = tonumber (os.getenv ("LIVE_RATE"))
local session = create_session (os.getenv ("LIVE_SESSION_DIR"), "live", rate)
assert (session, "no session")
local track = Session:new_audio_track (1, 2, nil, 1, "Vocal", -1, ARDOUR.TrackMode.Normal, true):front ()
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vesperine", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Vesperine is not in Ardour's plug-in cache")
track:add_processor_by_index (plugin, 0, nil, true)

local function wait (ms) ARDOUR.LuaAPI.usleep (ms * 1000) end
wait (500)
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
wait (200)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait (tonumber (os.getenv ("LIVE_RECORD_MS")))
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait (800)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record (false, false)
Session:save_state ("", false, false, false, false, false)
close_session ()
