--------------------------------------------------------------------------------
--  Handler.......... : onIncomingClientFrameUpdate
--  Description...... : The server applies a client's update and logs the
--                      client's player and held thing as they now are, and
--                      whether its own player and held thing kept their
--                      state.
--------------------------------------------------------------------------------

local function describe ( h )
    local x, y = object.getTranslation ( h, object.kGlobalSpace )
    local rx, ry, rz = object.getRotation ( h, object.kGlobalSpace )
    local vx, vy = dynamics.getLinearVelocity ( h, object.kGlobalSpace )
    local wx, wy, wz = dynamics.getAngularVelocity ( h, object.kGlobalSpace )
    return string.format ( "%.4f %.4f %.4f %.4f %.4f %.4f", x, y, rz, vx, vy, wz )
end

function KessumOnline.onIncomingClientFrameUpdate ( )
    local hScene = application.getCurrentUserScene ( )
    local hThings = scene.getTaggedObject ( hScene, "Things" )
    local hA = scene.getTaggedObject ( hScene, "PlayerA" )
    local hB = scene.getTaggedObject ( hScene, "PlayerB" )
    local sBefore = describe ( hA ) .. " " .. describe ( object.getChildAt ( hThings, 0 ) )
    net.serverProcessFrameUpdate ( hThings, this.tPlayers ( ) )
    local sAfter = describe ( hA ) .. " " .. describe ( object.getChildAt ( hThings, 0 ) )
    this.nReceived ( this.nReceived ( ) + 1 )
    if ( sBefore == sAfter )
    then
        this.nKept ( this.nKept ( ) + 1 )
    else
        log.warning ( "KessumOnline: local OVERWRITTEN: ", sBefore, " became ", sAfter )
    end
    log.message ( "KessumOnline: got player B ", describe ( hB ), " control ",
                  object.getAIVariable ( hB, "Player", "nControlHorizontal" ) )
    log.message ( "KessumOnline: got thing 2 ", describe ( object.getChildAt ( hThings, 2 ) ) )
end
