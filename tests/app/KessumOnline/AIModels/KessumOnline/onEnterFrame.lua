--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Description...... : Pumps the plug-in, then by phase: with no room found
--                      it opens its host and makes a room (the server),
--                      else joins the first room and opens its host (the
--                      client); once the other player is connected it moves
--                      its own player and the thing that player holds to a
--                      new state every frame, logs what it set and sends
--                      its frame update. The client says "Done" once it
--                      has applied 20 updates and quits 40 frames later;
--                      the server quits when it has applied 20 and heard
--                      "Done".
--------------------------------------------------------------------------------

local function describe ( h )
    local x, y = object.getTranslation ( h, object.kGlobalSpace )
    local rx, ry, rz = object.getRotation ( h, object.kGlobalSpace )
    local vx, vy = dynamics.getLinearVelocity ( h, object.kGlobalSpace )
    local wx, wy, wz = dynamics.getAngularVelocity ( h, object.kGlobalSpace )
    return string.format ( "%.4f %.4f %.4f %.4f %.4f %.4f", x, y, rz, vx, vy, wz )
end

local function move ( h, nBase, k )
    object.setTranslation ( h, nBase + 0.01 * k, 1 + 0.005 * k, 0, object.kGlobalSpace )
    object.setRotation ( h, 0, 0, 10 + math.mod ( k, 60 ), object.kGlobalSpace )
    dynamics.setLinearVelocity ( h, 0.5 + 0.01 * k, -0.25 - 0.001 * k, 0, object.kGlobalSpace )
    dynamics.setAngularVelocity ( h, 0, 0, 0.1 * math.mod ( k, 10 ), object.kGlobalSpace )
end

function KessumOnline.onEnterFrame ( )
    kessnet.update ( )
    local n = this.nFrames ( ) + 1
    this.nFrames ( n )
    if ( application.getTotalFrameTime ( ) > 45 )
    then
        log.warning ( "KessumOnline: gave up in phase ", this.sPhase ( ) )
        application.quit ( )
        return
    end
    local sPhase = this.sPhase ( )
    if ( sPhase == "search" and matching.getSearchRoomsStatus ( ) == matching.kConnected )
    then
        if ( matching.enumRooms ( this.tRooms ( ) ) == 0 )
        then
            net.startHost ( )
            matching.createAndJoinRoom ( 2, false, this.tInts ( ) )
            this.sPhase ( "create" )
        else
            local hRoom = table.getAt ( this.tRooms ( ), 0 )
            local tInts = hashtable.get ( hRoom, "customInts" )
            log.message ( "KessumOnline: found the room of ", hashtable.get ( hRoom, "name" ),
                          " with ints ", table.getAt ( tInts, 0 ), " ", table.getAt ( tInts, 1 ), " ", table.getAt ( tInts, 2 ) )
            matching.joinRoom ( 0 )
            this.sPhase ( "join" )
        end
    elseif ( sPhase == "create" and matching.getJoinRoomStatus ( ) == matching.kConnected )
    then
        net.setIsServer ( )
        this.bServer ( true )
        object.setAIVariable ( scene.getTaggedObject ( application.getCurrentUserScene ( ), "PlayerA" ), "Player", "IsLocal", true )
        this.sPhase ( "play" )
        log.message ( "KessumOnline: server in its own room" )
    elseif ( sPhase == "join" and matching.getJoinRoomStatus ( ) == matching.kConnected )
    then
        net.startHost ( )
        net.setIsClient ( matching.getRoomOwnerID ( ) )
        object.setAIVariable ( scene.getTaggedObject ( application.getCurrentUserScene ( ), "PlayerB" ), "Player", "IsLocal", true )
        this.sPhase ( "play" )
        log.message ( "KessumOnline: client in the room of ", matching.getUserName ( matching.getRoomOwnerID ( ) ) )
    elseif ( sPhase == "play" and this.bPeer ( ) )
    then
        local hScene = application.getCurrentUserScene ( )
        local hThings = scene.getTaggedObject ( hScene, "Things" )
        local hPlayer, hThing, sName, sThing
        if ( this.bServer ( ) )
        then
            hPlayer, sName, hThing, sThing = scene.getTaggedObject ( hScene, "PlayerA" ), "A", object.getChildAt ( hThings, 0 ), "0"
            move ( object.getChildAt ( hThings, 1 ), 0, n + 50 )
            log.message ( "KessumOnline: sent thing 1 ", describe ( object.getChildAt ( hThings, 1 ) ) )
        else
            hPlayer, sName, hThing, sThing = scene.getTaggedObject ( hScene, "PlayerB" ), "B", object.getChildAt ( hThings, 2 ), "2"
        end
        move ( hPlayer, this.bServer ( ) and -4 or 4, n )
        move ( hThing, this.bServer ( ) and -2 or 2, n + 100 )
        object.setAIVariable ( hPlayer, "Player", "nControlHorizontal", math.mod ( n, 3 ) - 1 )
        log.message ( "KessumOnline: sent player ", sName, " ", describe ( hPlayer ) )
        log.message ( "KessumOnline: sent thing ", sThing, " ", describe ( hThing ) )
        if ( this.bServer ( ) )
        then
            net.serverBroadcastFrameUpdate ( hThings, this.tPlayers ( ), this.tBullets ( ) )
            if ( this.bDoneReceived ( ) and this.nReceived ( ) >= 20 )
            then
                log.message ( "KessumOnline: server done after ", this.nReceived ( ), " updates, ", this.nKept ( ), " kept" )
                application.quit ( )
            end
        else
            net.clientSendFrameUpdate ( hThings, this.tPlayers ( ) )
            if ( not this.bDoneSent ( ) and this.nReceived ( ) >= 20 )
            then
                net.clientSend ( "Done" )
                this.bDoneSent ( true )
                this.nDoneFrame ( n )
            elseif ( this.bDoneSent ( ) and n >= this.nDoneFrame ( ) + 40 )
            then
                log.message ( "KessumOnline: client done after ", this.nReceived ( ), " updates, ", this.nKept ( ), " kept" )
                application.quit ( )
            end
        end
    end
end
