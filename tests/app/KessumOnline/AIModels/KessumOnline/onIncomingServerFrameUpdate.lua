--------------------------------------------------------------------------------
--  Handler.......... : onIncomingServerFrameUpdate
--  Description...... : A client applies the server's update and logs the
--                      server's player and the things it does not hold as
--                      they now are, and whether its own player and held
--                      thing kept their state.
--------------------------------------------------------------------------------

local function describe ( h )
    local x, y = object.getTranslation ( h, object.kGlobalSpace )
    local rx, ry, rz = object.getRotation ( h, object.kGlobalSpace )
    local vx, vy = dynamics.getLinearVelocity ( h, object.kGlobalSpace )
    local wx, wy, wz = dynamics.getAngularVelocity ( h, object.kGlobalSpace )
    return string.format ( "%.4f %.4f %.4f %.4f %.4f %.4f", x, y, rz, vx, vy, wz )
end

function KessumOnline.onIncomingServerFrameUpdate ( )
    local hScene = application.getCurrentUserScene ( )
    local hThings = scene.getTaggedObject ( hScene, "Things" )
    local hA = scene.getTaggedObject ( hScene, "PlayerA" )
    local hB = scene.getTaggedObject ( hScene, "PlayerB" )
    local sBefore = describe ( hB ) .. " " .. describe ( object.getChildAt ( hThings, 2 ) )
    net.clientProcessFrameUpdate ( hThings, this.tPlayers ( ), this.tBullets ( ) )
    local sAfter = describe ( hB ) .. " " .. describe ( object.getChildAt ( hThings, 2 ) )
    this.nReceived ( this.nReceived ( ) + 1 )
    if ( sBefore == sAfter )
    then
        this.nKept ( this.nKept ( ) + 1 )
    else
        log.warning ( "KessumOnline: local OVERWRITTEN: ", sBefore, " became ", sAfter )
    end
    log.message ( "KessumOnline: got player A ", describe ( hA ), " control ",
                  object.getAIVariable ( hA, "Player", "nControlHorizontal" ) )
    log.message ( "KessumOnline: got thing 0 ", describe ( object.getChildAt ( hThings, 0 ) ) )
    log.message ( "KessumOnline: got thing 1 ", describe ( object.getChildAt ( hThings, 1 ) ) )
end
