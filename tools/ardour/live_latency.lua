-- Opens the session ardour_live.sh prepared (the vocal region on the track, Vesperine in "Live") and
-- prints the latency Ardour sees on each route.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local session = load_session (os.getenv ("LIVE_SESSION_DIR"), "live")
assert (session, "the session did not open")
ARDOUR.LuaAPI.usleep (1500 * 1000)
for route in Session:get_routes ():iter () do
	print (string.format ("route %s: signal latency %d, playback latency %d", route:name (),
		route:signal_latency (), route:playback_latency (false)))
end
close_session ()
