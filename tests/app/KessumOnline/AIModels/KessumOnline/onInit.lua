--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Description...... : Enters the scene, gives the players and things their
--                      AI models (Thing0 held by PlayerA, Thing2 by PlayerB),
--                      registers the message "Done", connects to the
--                      matching servers and searches for rooms.
--------------------------------------------------------------------------------

function KessumOnline.onInit ( )
    if ( not application.setCurrentUserScene ( "KessumOnlineScene" ) )
    then
        log.warning ( "KessumOnline: could not enter the scene" )
        application.quit ( )
        return
    end
    local hScene = application.getCurrentUserScene ( )
    local hThings = scene.getTaggedObject ( hScene, "Things" )
    local hA = scene.getTaggedObject ( hScene, "PlayerA" )
    local hB = scene.getTaggedObject ( hScene, "PlayerB" )
    for i, h in ipairs ( { hA, hB } )
    do
        object.addAIModel ( h, "Player" )
        object.setAIVariable ( h, "Player", "Index", i - 1 )
        dynamics.enableGravity ( h, false )
        table.add ( this.tPlayers ( ), h )
    end
    for i = 0, object.getChildCount ( hThings ) - 1
    do
        local hThing = object.getChildAt ( hThings, i )
        object.addAIModel ( hThing, "Grabbable" )
        dynamics.enableGravity ( hThing, false )
    end
    object.setAIVariable ( object.getChildAt ( hThings, 0 ), "Grabbable", "hOwner", hA )
    object.setAIVariable ( object.getChildAt ( hThings, 2 ), "Grabbable", "hOwner", hB )
    table.add ( this.tInts ( ), 7 )
    table.add ( this.tInts ( ), 11 )
    net.registerMessageType ( "KessumOnline", "Done" )
    matching.connect ( false )
    matching.searchRooms ( )
    log.message ( "KessumOnline: searching rooms as ", matching.getUserName ( kessnet.getMyID ( ) ) )
end
